# A program of widget tests: each case its own CTest test, named after `prefix` ("recorder.poll."),
# on the offscreen platform, side by side with others.
function(ternwick_widget_tests target prefix)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE ternwick_form_test_support)
  gtest_discover_tests(${target} TEST_PREFIX "${prefix}" PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "widget")
endfunction()
