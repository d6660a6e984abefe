# The application's foundations: configuration, boot preferences, the key
# stores, the service registry and the PIN lock services. Included from
# pelorin_chat/CMakeLists.txt; headers are included from pelorin_chat/.
set(_f ${CMAKE_CURRENT_LIST_DIR})
add_library(app_foundation STATIC
  ${_f}/legacy/registry/service_registry.cpp
)
target_include_directories(app_foundation PUBLIC ${_f} ${_f}/legacy)
target_link_libraries(app_foundation PUBLIC app_core_kit app_log_kit Qt6::Core QCoro6::Core)
