# Installs the build folder BUILD_DIR into a fresh temporary prefix, as a user would with
# cmake --install <build> --prefix <prefix>, and checks what lands there: the program, the udev rule with a
# line for every USB id that the tool's link searches for (read from SOURCE_DIR/src/device/UsbLink.h), and
# the desktop entry with its icon. Also checks the line that asks for a copy of the rule: printed for a prefix
# udev does not read, not for one it reads (staged with DESTDIR, as a package build does).
# Run as cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<source> -P <this file>.
cmake_minimum_required(VERSION 3.22)

# Checks the lines of an install's output that ask for a copy of the udev rule: none when expectedRule is
# "none", else exactly one that copies expectedRule into /etc/udev/rules.d/.
function(check_rule_hint installName output expectedRule)
    string(REGEX MATCHALL "[^\n]*sudo cp [^\n]*" hints "${output}")
    list(LENGTH hints hintCount)
    if(expectedRule STREQUAL "none")
        if(NOT hintCount EQUAL 0)
            list(APPEND failures "${installName} asks for a copy of a rule that udev reads where it is: ${hints}")
        endif()
    else()
        cmake_path(SET expectedRule NORMALIZE "${expectedRule}")
        set(wanted "sudo cp ${expectedRule} /etc/udev/rules.d/")
        string(REGEX MATCH "sudo cp .*" command "${hints}")
        if(NOT hintCount EQUAL 1 OR NOT command STREQUAL wanted)
            list(APPEND failures "${installName} does not print one line with ${wanted} but:\n${output}")
        endif()
    endif()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Adds a failure for every line of wantedLines that the list fileLines lacks.
function(require_lines fileLines wantedLines what)
    foreach(line IN LISTS wantedLines)
        list(FIND fileLines "${line}" found)
        if(found EQUAL -1)
            list(APPEND failures "${what} lacks the line ${line}")
        endif()
    endforeach()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

string(RANDOM LENGTH 12 suffix)
set(tempRoot /tmp)
if(IS_DIRECTORY "$ENV{TMPDIR}")
    set(tempRoot "$ENV{TMPDIR}")
endif()
set(prefix "${tempRoot}/kestrin-install-${suffix}")

set(failures "")

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
    RESULT_VARIABLE installResult OUTPUT_VARIABLE installOutput ERROR_VARIABLE installOutput)
if(NOT installResult EQUAL 0)
    file(REMOVE_RECURSE "${prefix}")
    message(FATAL_ERROR "cmake --install failed (build everything first):\n${installOutput}")
endif()

set(program "${prefix}/bin/KestrinConfigTool")
set(rule "${prefix}/lib/udev/rules.d/70-kestrin-pulz.rules")
set(desktop "${prefix}/share/applications/kestrin-config-tool.desktop")
set(icon "${prefix}/share/icons/hicolor/256x256/apps/kestrin-config-tool.png")

check_rule_hint("The install into ${prefix}" "${installOutput}" "${rule}")

execute_process(COMMAND test -f "${program}" -a -x "${program}" RESULT_VARIABLE notProgram)
if(NOT notProgram EQUAL 0)
    list(APPEND failures "no executable program at ${program}")
endif()

# The rule: one line per id of the link's device table, each giving the seated user access.
file(READ "${SOURCE_DIR}/src/device/UsbLink.h" linkHeader)
string(REGEX MATCH "deviceTable[^;]*;" table "${linkHeader}")
string(REGEX MATCHALL "0x[0-9A-Fa-f]+, *0x[0-9A-Fa-f]+" ids "${table}")
list(LENGTH ids idCount)
if(idCount EQUAL 0)
    list(APPEND failures "found no device ids in the deviceTable of UsbLink.h: this check needs mending")
endif()
if(NOT EXISTS "${rule}")
    list(APPEND failures "no udev rule at ${rule}")
else()
    file(STRINGS "${rule}" ruleLines REGEX "^[^#]")
    set(wantedRuleLines "")
    foreach(id IN LISTS ids)
        string(REGEX REPLACE "0x([0-9A-Fa-f]+), *0x([0-9A-Fa-f]+)" "\\1;\\2" pair "${id}")
        list(GET pair 0 vendor)
        list(GET pair 1 product)
        string(TOLOWER "${vendor}" vendor)
        string(TOLOWER "${product}" product)
        list(APPEND wantedRuleLines
            "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"${vendor}\", ATTR{idProduct}==\"${product}\", TAG+=\"uaccess\"")
    endforeach()
    require_lines("${ruleLines}" "${wantedRuleLines}" "the udev rule")
endif()

# The desktop entry starts the installed program and names the installed icon.
if(NOT EXISTS "${desktop}")
    list(APPEND failures "no desktop entry at ${desktop}")
else()
    file(STRINGS "${desktop}" entry)
    require_lines("${entry}" "[Desktop Entry];Type=Application;Exec=KestrinConfigTool;Icon=kestrin-config-tool"
        "the desktop entry")
endif()

# The icon is a 256 x 256 PNG (signature, then the IHDR chunk with width and height) with something drawn.
if(NOT EXISTS "${icon}")
    list(APPEND failures "no icon at ${icon}")
else()
    file(READ "${icon}" header LIMIT 24 HEX)
    if(NOT header STREQUAL "89504e470d0a1a0a0000000d494844520000010000000100")
        list(APPEND failures "the icon is not a 256 x 256 PNG (it begins ${header})")
    endif()
    file(SIZE "${icon}" iconBytes)
    if(iconBytes LESS 2000)
        list(APPEND failures "the icon holds only ${iconBytes} bytes: nothing was drawn")
    endif()
endif()

file(REMOVE_RECURSE "${prefix}")

# Installs staged in DESTDIR: a prefix whose rule folder udev reads (/usr/lib, /lib on split-usr systems,
# /usr/local/lib) prints no line; a per-user prefix prints one that names the rule where the installed system
# will have it, never the staging folder.
set(stagedPrefixes /usr / /usr/local /home/kestrin/.local)
set(stagedHints none none none /home/kestrin/.local/lib/udev/rules.d/70-kestrin-pulz.rules)
set(stage "${tempRoot}/kestrin-stage-${suffix}")
foreach(stagedPrefix expectedRule IN ZIP_LISTS stagedPrefixes stagedHints)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${stage}" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${stagedPrefix}"
        RESULT_VARIABLE stagedResult OUTPUT_VARIABLE stagedOutput ERROR_VARIABLE stagedOutput)
    cmake_path(SET stagedRule NORMALIZE "${stage}/${stagedPrefix}/lib/udev/rules.d/70-kestrin-pulz.rules")
    set(installName "The install staged in DESTDIR with --prefix ${stagedPrefix}")
    if(NOT stagedResult EQUAL 0 OR NOT EXISTS "${stagedRule}")
        list(APPEND failures "${installName} failed or put no rule at ${stagedRule}:\n${stagedOutput}")
    else()
        check_rule_hint("${installName}" "${stagedOutput}" "${expectedRule}")
    endif()
    file(REMOVE_RECURSE "${stage}")
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "The install tree is not complete:\n  ${text}")
endif()
message(STATUS "Install tree complete: the program, a udev rule line for each of ${idCount} ids, the desktop entry and its icon; the copy line only where udev does not read the rule")
