# The window program on top of the core: its Qt-free steps, the windows, the executable, and
# their tests.

# The steps of the main window, written against an interface of the window: no toolkit here.
add_library(brimvale_steps STATIC forms/main_steps.cpp forms/display_text.cpp forms/chosen_path.cpp)
target_include_directories(brimvale_steps PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(brimvale_steps PUBLIC vfscore PRIVATE project_warnings)

find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

# The windows, the application object and the general error handler.
add_library(brimvale_gui STATIC
  app/application.cpp
  app/general_error_handler.cpp
  app/program_windows.cpp
  forms/modal_seam.cpp
  forms/report_model.cpp
  forms/tp_about.cpp
  forms/tp_main.cpp
)
set_target_properties(brimvale_gui PROPERTIES AUTOMOC ON)
target_link_libraries(brimvale_gui PUBLIC brimvale_steps Qt6::Widgets PRIVATE project_warnings)
qt_add_resources(brimvale_gui brimvale_icons
  PREFIX /brimvale
  BASE resources
  FILES resources/brimvale.xpm)

add_executable(brimvale-vfs-unpacker app/main.cpp)
target_link_libraries(brimvale-vfs-unpacker PRIVATE brimvale_gui project_warnings)
add_dependencies(brimvale-vfs-unpacker sample)
if(WIN32)
  # The icon, the manifest and the version information come from our own resource script.
  target_sources(brimvale-vfs-unpacker PRIVATE resources/brimvale.rc)
  target_include_directories(brimvale-vfs-unpacker PRIVATE ${PROJECT_SOURCE_DIR}/resources)
  set_target_properties(brimvale-vfs-unpacker PROPERTIES WIN32_EXECUTABLE ON)
  if(MSVC)
    target_link_options(brimvale-vfs-unpacker PRIVATE /MANIFEST:NO)
  endif()
endif()

# Drives the real window without a user, through the same seams as the tests: the GUI benchmark
# and the screenshot script use it. Not a way into the program itself, which takes no command line.
add_executable(brimvale-gui-driver tests/gui/gui_driver.cpp)
target_link_libraries(brimvale-gui-driver PRIVATE brimvale_gui Qt6::Test project_warnings)

if(VFS_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)

  # The parts of the window without a toolkit: the order of the steps on a recording stand-in of
  # the window, how names show, and the bytes of a chosen path.
  add_executable(gui_steps_test
    tests/gui/main_steps_test.cpp
    tests/gui/display_text_test.cpp
    tests/gui/chosen_path_test.cpp)
  target_include_directories(gui_steps_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(gui_steps_test PRIVATE brimvale_steps vfscore GTest::gtest GTest::gtest_main project_warnings)
  gtest_discover_tests(gui_steps_test TEST_PREFIX "gui.steps." DISCOVERY_TIMEOUT 60)

  # The real windows, headless. One CTest entry per test class.
  add_executable(gui_test
    tests/gui/gui_test_main.cpp
    tests/gui/gui_test_support.cpp
    tests/gui/tp_main_test.cpp
    tests/gui/unpack_command_test.cpp
    tests/gui/error_handler_test.cpp
    tests/gui/tp_about_test.cpp)
  set_target_properties(gui_test PROPERTIES AUTOMOC ON)
  target_include_directories(gui_test PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/gui)
  target_link_libraries(gui_test PRIVATE brimvale_gui Qt6::Test project_warnings)
  # A whole run of the program in a process of its own goes through the driver.
  add_dependencies(gui_test brimvale-gui-driver)
  target_compile_definitions(gui_test PRIVATE BRIMVALE_GUI_DRIVER="$<TARGET_FILE:brimvale-gui-driver>")
  foreach(test_class TpMainTest UnpackCommandTest ErrorHandlerTest TpAboutTest)
    add_test(NAME gui.${test_class} COMMAND gui_test ${test_class})
    set_tests_properties(gui.${test_class} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
  endforeach()

endif()
