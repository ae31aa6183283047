# ozrel_shared_library(<target>): link options of the project's shared libraries. Calls to a
# library's own functions bind at link time, so the loader relocates only what crosses libraries.
include_guard(GLOBAL)

function(ozrel_shared_library target)
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions -Wl,--hash-style=gnu -Wl,-O1)
endfunction()
