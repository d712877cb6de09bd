# Every helper of this folder (the image builder, the factory and platform
# scopes, scratch directories) in one library, made once for the tests,
# benchmarks and fuzz targets that include this file. The platform scope's
# platform is the recording fake over the simulated host's CMOS and driver.
include(${CMAKE_CURRENT_LIST_DIR}/../../support/support.cmake)
if(NOT TARGET qbsetup_smbios_test_support)
  file(GLOB QBSETUP_SMBIOS_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  add_library(qbsetup_smbios_test_support STATIC ${QBSETUP_SMBIOS_TEST_SUPPORT_SOURCES})
  target_link_libraries(qbsetup_smbios_test_support PUBLIC qbsetup_smbios qbsetup_sim_host qbsetup_fake_platform)
endif()
