# cmake --install: the room SDK's libraries, its public headers with every header of ours they
# include, and a package configuration, so that an application finds it with
#   find_package(MirelRtc) and target_link_libraries(app PRIVATE MirelRtc::MirelRtc).
include(CMakePackageConfigHelpers)

set(MRTC_VERSION 3.3.0)
set(MRTC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/MirelRtc)

# What an application links: the facade and everything under it.
add_library(mirelrtc INTERFACE)
target_link_libraries(mirelrtc INTERFACE mrtc_sdk)
set_target_properties(mirelrtc PROPERTIES EXPORT_NAME MirelRtc)

install(TARGETS mirelrtc mrtc_sdk mrtc_engine_sdk mrtc_engine mrtc_apm_wrapper cindra_core mrtc_platform
                mrtc_platform_ui mrtc_yuv
        EXPORT MirelRtcTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}/mirelrtc)
install(EXPORT MirelRtcTargets NAMESPACE MirelRtc:: DESTINATION ${MRTC_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/MirelRtcConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/MirelRtcConfig.cmake INSTALL_DESTINATION ${MRTC_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/MirelRtcConfigVersion.cmake VERSION ${MRTC_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/MirelRtcConfig.cmake ${PROJECT_BINARY_DIR}/MirelRtcConfigVersion.cmake
        DESTINATION ${MRTC_CMAKE_DIR})

# The public headers an application includes; the headers they include follow.
set(MRTC_PUBLIC_HEADERS
    sdk/MirelRtcRoom/MirelRtcRoomApi.h
    sdk/MirelRtcRoom/MirelRtcLastmile.h
    sdk/MirelRtcRoom/MirelRtcLastmileDelegate.h
    sdk/MirelRtcRoom/RtcLastmileResult.h
    sdk/MirelRtcRoom/MirelRtcApiAudioFrameDelegate.h
    sdk/MirelRtcRoom/MirelRtcApiRenderDelegate.h
    sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalDeviceDelegate.h
    sdk/MirelRtcRoom/MirelRtcRoomApiAudioSessionDelegate.h
    sdk/MirelRtcRoom/model/RtcVideoFrame.h
    sdk/MirelRtcRoom/videoview/RTCLocalVideoView.h
    sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h
    sdk/MirelRtcRoom/videoview/RTCRemoteVideoViewDelegate.h
    sdk/recorder/MRTCMediaRecorder.h
    sdk/capture/MirelMediaCapturer.h
    sdk/capture/MirelVideoCapturer.h
    sdk/capture/MirelCameraController.h
    sdk/pipeline/RTCVideoBufferNode.h
    platform/dispatch/run_loop.h
    platform/dispatch/dispatch_queue.h
    platform/ui/display_link.h)
install(CODE "set(MRTC_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
set(MRTC_HEADER_ROOTS \"${MRTC_PUBLIC_HEADERS}\")
set(MRTC_HEADER_DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${MRTC_INSTALL_INCLUDEDIR}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/MrtcInstallHeaders.cmake\")")
