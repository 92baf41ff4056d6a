# The Qt part of the platform: the application object, forms, the labelled edit and the dialogs.
add_library(vozodaz_platform_qt STATIC
  Application.cpp
  Forms.cpp
  LabeledEdit.cpp
  Dialogs.cpp
)
target_link_libraries(vozodaz_platform_qt PUBLIC vozodaz_options vozodaz_platform Qt6::Widgets)
# The application's default title is the project's name.
target_compile_definitions(vozodaz_platform_qt PRIVATE VOZODAZ_PROJECT_NAME="${PROJECT_NAME}")
vozodaz_qt_target(vozodaz_platform_qt)
