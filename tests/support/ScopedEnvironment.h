#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace TestSupport
{

// Sets (or, given nullptr, removes) one environment variable for the life of the object, then puts back what
// was there. The tests that use it change the variables that name the user's folders, so nothing they do
// reaches the real ones.
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variable, const char* value) : name (variable)
    {
        if (const char* old = std::getenv (variable))
            previous = old;
        set (value);
    }

    ~ScopedEnvironment() { set (previous ? previous->c_str() : nullptr); }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    void set (const char* value) const
    {
        if (value != nullptr)
            ::setenv (name.c_str(), value, 1);
        else
            ::unsetenv (name.c_str());
    }

    std::string name;
    std::optional<std::string> previous;
};

} // namespace TestSupport
