# Precompiled headers. The frontend dominates the build (Qt's headers and the coroutine
# templates): each large target compiles the headers most of its sources include once, and the
# tests share one set through test_support. PALLISANT_PCH=OFF builds without them, which also
# shows a source that forgot one of its includes.
option(PALLISANT_PCH "Precompile the Qt and standard headers that most sources include" ON)

function(pallisant_precompile target header)
  if(PALLISANT_PCH)
    target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/${header})
  endif()
endfunction()

function(pallisant_reuse_precompiled target from)
  if(PALLISANT_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
