# The progress dialog, the one widget of the job layer.
add_library(vozodaz_job_ui STATIC
  ProcessForm.cpp
  ProcessForm.h
  ProcessForm.ui
)
target_link_libraries(vozodaz_job_ui PUBLIC vozodaz_options vozodaz_platform_qt Qt6::Widgets)
vozodaz_qt_target(vozodaz_job_ui)
