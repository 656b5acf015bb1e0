# The window program on top of the core: its Qt-free steps, the windows, the executable, and
# their tests.

# The steps of the main window, written against an interface of the window: no toolkit here.
add_library(brimvale_steps STATIC forms/main_steps.cpp)
target_include_directories(brimvale_steps PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(brimvale_steps PUBLIC vfscore PRIVATE project_warnings)

if(VFS_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)

  # The order of the steps, on a recording stand-in of the window.
  add_executable(gui_steps_test tests/gui/main_steps_test.cpp)
  target_include_directories(gui_steps_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(gui_steps_test PRIVATE brimvale_steps vfscore GTest::gtest GTest::gtest_main project_warnings)
  gtest_discover_tests(gui_steps_test DISCOVERY_TIMEOUT 60)
endif()
