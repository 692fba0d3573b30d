# Included by ctest after the discovered tests: options for single tests.

# LeakSanitizer's own tracer crashes at exit after this test ("Tracer caught
# signal 11"): it reads a bogus thread-local range of an image plugin that Qt
# loads with dlopen. Leaving thread-local storage out of the root scan avoids
# the fault; leak detection stays on for the test (what only GLib's
# thread-local data points to is in scripts/lsan.supp).
list(FIND tests_design_TESTS "AnimationImage.SavedAndReloadedBytesDecodeToTheSamePixels" found)
if(NOT found EQUAL -1)
  set_tests_properties("AnimationImage.SavedAndReloadedBytesDecodeToTheSamePixels" PROPERTIES
    ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=string_append::use_tls=0")
endif()

# Kills the re-save tool at each step of a save on three file systems and runs
# it again each time (about a hundred starts): under the sanitizers a start
# takes about a second, more than the usual time-out allows on a loaded machine.
list(FIND tests_app_TESTS "ResaveTool.KilledAtEveryStepAndThenFailingLosesNoBackupGeneration" found)
if(NOT found EQUAL -1)
  set_tests_properties("ResaveTool.KilledAtEveryStepAndThenFailingLosesNoBackupGeneration" PROPERTIES TIMEOUT 900)
endif()
