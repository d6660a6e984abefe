# The application's foundations: configuration, boot preferences, the key
# stores, the installation facts, the service registry (its configure steps
# are app_service_locator, above the modules they register) and the PIN lock
# services. Included from pelorin_chat/CMakeLists.txt; headers are included
# from pelorin_chat/ (legacy/ also works, as the server-client code does).
set(_f ${CMAKE_CURRENT_LIST_DIR})
find_package(Qt6Keychain REQUIRED)
add_library(app_foundation STATIC
  ${_f}/config/app_settings.cpp
  ${_f}/config/boot_preferences.cpp
  ${_f}/config/debug_flags.cpp
  ${_f}/config/first_run_wipe.cpp
  ${_f}/config/protected_config.cpp
  ${_f}/legacy/installation/installation_info.cpp
  ${_f}/utils/registry/service_registry.cpp
  ${_f}/legacy/registry/user_id_resolver.cpp
  ${_f}/utils/storage/keychain_backend.cpp
  ${_f}/utils/storage/secure_storage.cpp
  ${_f}/utils/storage/secure_storage_file_guard.cpp
  ${_f}/utils/app_version.cpp
  ${_f}/utils/composer_perf_probe.cpp
  ${_f}/utils/ui_stall_probe.cpp
  ${_f}/utils/log_accessor.cpp
  ${_f}/utils/security/pin_guard.cpp
  ${_f}/utils/security/pin_store.cpp
  ${_f}/utils/security/security_flags.cpp
)
target_include_directories(app_foundation PUBLIC ${_f} ${_f}/legacy)
target_compile_definitions(app_foundation PRIVATE
  PELORIN_APP_VERSION="${PROJECT_VERSION}" PELORIN_APP_BUILD="${PROJECT_VERSION_PATCH}")
target_link_libraries(app_foundation
  PUBLIC app_core_kit app_log_kit Qt6::Core Qt6::Network Qt6::Concurrent QCoro6::Core
  PRIVATE app_ui_kit_files Qt6Keychain::Qt6Keychain nlohmann_json::nlohmann_json)

# The frame-timing feed of Qt widget windows (the composer probe's feed).
add_library(app_foundation_widgets STATIC ${_f}/utils/widget_frame_timing_feed.cpp)
target_link_libraries(app_foundation_widgets PUBLIC app_foundation Qt6::Widgets)

pelorin_add_test(app_foundation_tests LABEL unit
  SOURCES
    ${_f}/config/test/boot_test.cpp
    ${_f}/legacy/registry/test/service_registry_test.cpp
    ${_f}/legacy/installation/test/installation_info_test.cpp
    ${_f}/utils/storage/test/secure_storage_test.cpp
    ${_f}/utils/security/test/pin_test.cpp
    ${_f}/utils/test/composer_perf_probe_test.cpp
    ${_f}/utils/test/ui_stall_probe_test.cpp
    ${_f}/utils/test/log_accessor_test.cpp
  LIBS app_foundation testing)

pelorin_add_test(app_foundation_ui_tests LABEL ui
  SOURCES ${_f}/utils/test/widget_frame_timing_feed_test.cpp
  LIBS app_foundation_widgets testing)

pelorin_add_test(app_keychain_tests LABEL integration
  SOURCES ${_f}/utils/storage/test/keychain_backend_test.cpp
  LIBS app_foundation testing)
