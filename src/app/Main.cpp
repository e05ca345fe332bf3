#include "app/PulzConfigApplication.h"

START_JUCE_APPLICATION (PulzConfig::PulzConfigApplication)
