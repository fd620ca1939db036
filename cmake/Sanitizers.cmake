# AddressSanitizer and UndefinedBehaviorSanitizer, switched on by TANDRIVEL_SANITIZE.
function(tandrivel_set_sanitizers target)
  if(TANDRIVEL_SANITIZE)
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()
