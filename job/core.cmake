# The intro job core: capture and encode stages, no Qt.
add_library(vozodaz_job STATIC IntroJob.cpp)
target_link_libraries(vozodaz_job PUBLIC vozodaz_cdaudio vozodaz_wave vozodaz_encoder vozodaz_platform)
