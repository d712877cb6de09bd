# The recording fake of the qbsetup platform and the test programs' main
# that gives it to the process; included by every build file that needs
# them, made once.
if(NOT TARGET qbsetup_fake_platform)
  add_library(qbsetup_fake_platform STATIC ${CMAKE_CURRENT_LIST_DIR}/FakePlatform.cpp)
  # Memory images are read as the simulated host reads them.
  target_link_libraries(qbsetup_fake_platform PUBLIC qbsetup_platform qbsetup_sim_host)
endif()
if(NOT TARGET qbsetup_test_main AND TARGET GTest::gtest)
  add_library(qbsetup_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/TestMain.cpp)
  target_link_libraries(qbsetup_test_main PUBLIC qbsetup_fake_platform GTest::gtest)
endif()
