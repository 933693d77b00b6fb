# korvane_use_utf8_code_page(<target>...): embeds the launcher's application manifest in each
# Windows executable named, which makes its ANSI code page UTF-8. Programs that read or write
# text in the local 8-bit encoding then agree with the launcher on it. Does nothing elsewhere.
function(korvane_use_utf8_code_page)
    if(NOT WIN32)
        return()
    endif()
    set(windows_dir ${PROJECT_SOURCE_DIR}/launcher/windows)
    foreach(target IN LISTS ARGN)
        # MSVC's linker merges a listed manifest into the one it writes; mingw embeds it as a
        # resource.
        if(MSVC)
            target_sources(${target} PRIVATE ${windows_dir}/KorvaneLauncher.manifest)
        else()
            target_sources(${target} PRIVATE ${windows_dir}/KorvaneLauncher.rc)
        endif()
    endforeach()
    if(NOT MSVC)
        # The resource compiler reads the manifest, but CMake does not see that dependency.
        set_source_files_properties(${windows_dir}/KorvaneLauncher.rc
            DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
            PROPERTIES OBJECT_DEPENDS ${windows_dir}/KorvaneLauncher.manifest)
    endif()
endfunction()
