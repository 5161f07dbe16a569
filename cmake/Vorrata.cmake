# Helpers every domain uses, so warnings, sanitizers and test naming stay uniform.

set(VORRATA_WARNINGS -Wall -Wextra)
if(VORRATA_WERROR)
    list(APPEND VORRATA_WARNINGS -Werror)
endif()

# Every test program links the whole program with full debug information, and the sanitizers
# leave millions of pointer-sized check records behind, each with a dynamic relocation: a
# sanitizer build came to 17 GB and filled a CI machine's disk. Compressed debug sections and
# packed relative relocations halve that, and both are read by the loader, gdb and the
# sanitizers' own symboliser.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
check_cxx_compiler_flag(-gz VORRATA_HAS_GZ)
check_linker_flag(CXX -gz VORRATA_LINKS_GZ)
if(VORRATA_HAS_GZ AND VORRATA_LINKS_GZ)
    add_compile_options(-gz)
    add_link_options(-gz)
endif()
# A sanitizer build links sixty-odd programs, the window's tests at half a gigabyte each, and
# GNU ld spends minutes of a small machine's build on them; LLVM's linker links the same
# objects in about a fifth of the time. Those programs are linked at a fixed address (below),
# so they need no packed relocations, which this LLVM linker does not know.
check_linker_flag(CXX -fuse-ld=lld VORRATA_LINKS_LLD)
if(VORRATA_SANITIZE AND VORRATA_LINKS_LLD)
    add_link_options(-fuse-ld=lld)
else()
    check_linker_flag(CXX -Wl,-z,pack-relative-relocs VORRATA_LINKS_RELR)
    if(VORRATA_LINKS_RELR)
        add_link_options(-Wl,-z,pack-relative-relocs)
    endif()
endif()

# vorrata_precompile(<target> <headers>...): the target's units start from a precompiled
# header of the heaviest headers they share (Qt Quick, QCoro, GoogleTest), which takes about a
# fifth off each unit's compile. Only for targets with many units over the same headers.
option(VORRATA_PCH "Precompile the shared headers of the largest targets" ON)
function(vorrata_precompile target)
    if(VORRATA_PCH)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()

# What nearly every unit of a test program includes. Its parse is most of the cost of a small
# test unit; a test program's own includes are not what meta.headers checks, so nothing it
# relies on is hidden behind the header. Programs of fewer units than this do not win back the
# header's own build.
set(VORRATA_TEST_PCH <gtest/gtest.h> <gmock/gmock.h> <filesystem> <functional> <map> <memory>
    <optional> <string> <vector>)
set(VORRATA_TEST_PCH_QT <QObject> <QString> <QCoreApplication>)
set(VORRATA_TEST_PCH_MIN_UNITS 10)

if(VORRATA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    # Every test is a process of its own, and a position-independent sanitizer program spends
    # half of its start relocating the pointers of its instrumented globals and vtables, page
    # by page: over the suite's two thousand starts, minutes of a small machine. Linked at a
    # fixed address it starts at once. The code stays position-independent as Qt requires
    # (its functions bind inside its own libraries), so no address of a Qt function is
    # pinned in the program. The release build stays position-independent.
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
if(VORRATA_TSAN)
    # The checker does not model fences, and GCC warns of each one it compiles: Boost.Asio's
    # fenced blocks in every unit of the server, and the audio decoder's wake-up handshake. None
    # of them hands data over (Asio's queues take locks the checker sees; the decoder's ring
    # hands its samples over by acquire and release), so no report hangs on them.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
    add_link_options(-fsanitize=thread)
endif()

# Fuzzing needs coverage from the libraries under test too, not only from the target's file.
# clang 14's function-type check cannot be assembled for coroutines whose ramp is an inline
# template (QCoro's qCoro among them): the split resume and destroy parts sit in .text but their
# check data points at the ramp in its own comdat section. The check only guards calls through
# mistyped C function pointers, so the fuzz build goes without it.
set(VORRATA_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize=function)
if(VORRATA_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link ${VORRATA_FUZZ_SANITIZERS} -fno-omit-frame-pointer)
    add_link_options(${VORRATA_FUZZ_SANITIZERS})
endif()

# vorrata_add_library(<name> SOURCES ... [LIBS ...] [PUBLIC_LIBS ...])
# Creates the static library vorrata_<name> with src/ as its include root.
function(vorrata_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
    add_library(vorrata_${name} STATIC ${ARG_SOURCES})
    target_include_directories(vorrata_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(vorrata_${name} PRIVATE ${VORRATA_WARNINGS})
    target_link_libraries(vorrata_${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_LIBS})
endfunction()

# Tests that use one of the test services in a way that cannot overlap take turns through a
# CTest resource lock: those that record a null sink's monitor (each waits until a recording
# stream appears on the server, which must then be its own), and those that own or miss the login manager's name on the private
# system bus (a stand-in would answer the test that expects none), and those that take the
# media player's name on the session bus (only one process can own it; the window's shots and
# every test that starts the whole application on the shared bus take it too).
set(VORRATA_NULL_SINK_TESTS "PulseOutput.*:PlayerOnPulse.*:Services.ToneWrittenToTheNullSinkComesBackFromItsMonitor")
set(VORRATA_LOGIN1_TESTS "SleepLock.*")
set(VORRATA_MPRIS_TESTS
    "NowPlayingCenter.*:*/ApplicationPlay.*:ApplicationIdle.*:ApplicationDevices.*:ApplicationRetry.*:*/RefusedLibrary.*")
set(VORRATA_LOCKED_TESTS "null_sink=${VORRATA_NULL_SINK_TESTS}" "login1=${VORRATA_LOGIN1_TESTS}"
    "mpris=${VORRATA_MPRIS_TESTS}")

# vorrata_add_test(<domain> SOURCES ... [LIBS ...] [QT])
# One test executable per domain; CTest names start with "<domain>." so a run can be
# filtered by domain. QT gives the test a main that creates a QGuiApplication first.
function(vorrata_add_test domain)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
    set(target test_${domain})
    add_executable(${target} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE ${VORRATA_WARNINGS})
    if(ARG_QT)
        set(main vorrata_test_main_qt)
    else()
        set(main vorrata_test_main)
    endif()
    target_link_libraries(${target} PRIVATE ${main} ${ARG_LIBS} GTest::gmock)
    list(LENGTH ARG_SOURCES units)
    if(units GREATER_EQUAL VORRATA_TEST_PCH_MIN_UNITS)
        if(ARG_QT)
            vorrata_precompile(${target} ${VORRATA_TEST_PCH} ${VORRATA_TEST_PCH_QT})
        else()
            vorrata_precompile(${target} ${VORRATA_TEST_PCH})
        endif()
    endif()
    set(locked_filters "")
    foreach(entry IN LISTS VORRATA_LOCKED_TESTS)
        string(REGEX REPLACE "=.*" "" lock "${entry}")
        string(REGEX REPLACE "^[^=]*=" "" filter "${entry}")
        list(APPEND locked_filters "${filter}")
        set(cores "")
        if(lock STREQUAL "null_sink")
            # They play in real time: however many tests the run starts at once (scripts/test
            # starts one more than there are cores), one of them shares a core with none.
            set(cores PROCESSORS 2)
        endif()
        gtest_discover_tests(${target}
            TEST_PREFIX "${domain}."
            TEST_FILTER "${filter}"
            TEST_LIST ${target}_${lock}_TESTS
            DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT "VORRATA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                       RESOURCE_LOCK ${lock} ${cores})
    endforeach()
    list(JOIN locked_filters ":" locked_filter)
    gtest_discover_tests(${target}
        TEST_PREFIX "${domain}."
        TEST_FILTER "-${locked_filter}"
        TEST_LIST ${target}_TESTS
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "VORRATA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# vorrata_add_bench(<domain> SOURCES ... [LIBS ...]): the executable bench_<domain>.
function(vorrata_add_bench domain)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(bench_${domain} ${ARG_SOURCES})
    target_compile_options(bench_${domain} PRIVATE ${VORRATA_WARNINGS})
    target_link_libraries(bench_${domain} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
endfunction()

# vorrata_add_fuzzer(<Name> SOURCES ... [LIBS ...])
# Under clang with VORRATA_FUZZ this is a libFuzzer binary. Under the test build it links
# a replay main instead and runs the committed seeds in fuzz/<Name>/seeds/ as a CTest test,
# so every crash the fuzzer once found stays fixed.
function(vorrata_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(VORRATA_FUZZ)
        add_executable(fuzz_${name} ${ARG_SOURCES})
        target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${VORRATA_FUZZ_SANITIZERS})
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${VORRATA_FUZZ_SANITIZERS})
        target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
    elseif(VORRATA_TESTS)
        add_executable(fuzz_${name}_replay ${ARG_SOURCES})
        target_compile_options(fuzz_${name}_replay PRIVATE ${VORRATA_WARNINGS})
        target_link_libraries(fuzz_${name}_replay PRIVATE vorrata_fuzz_replay_main ${ARG_LIBS})
        add_test(NAME fuzz.${name}
            COMMAND fuzz_${name}_replay ${PROJECT_SOURCE_DIR}/fuzz/${name}/seeds)
    endif()
endfunction()
