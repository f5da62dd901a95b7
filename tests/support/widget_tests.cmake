# A program of widget tests: each case its own CTest test, on the offscreen platform, side by side
# with others.
function(ternwick_widget_tests target)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE ternwick_form_test_support)
  gtest_discover_tests(${target} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "widget")
endfunction()
