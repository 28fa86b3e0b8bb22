# The build's layer rules on a two-layer fixture: an upper layer includes and links the lower one; the
# lower one reaching up by an include fails to compile, by a link fails to configure; a layer folder
# without a CMakeLists.txt fails to configure.
# cmake -DSOURCE_DIR=... -DWORK=... -DCXX=... -DGENERATOR=... -P layers_test.cmake
set(failures 0)

# check(NAME LAYERS SWITCH EXPECTED MESSAGE): configures and builds the fixture with LAYERS and the
# SWITCH; EXPECTED is "build", "build fails" or "configure fails"; the output must match MESSAGE.
function(check name layers switch expected message)
  set(dir ${WORK}/${name})
  file(REMOVE_RECURSE ${dir})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/cmake/layers_fixture -B ${dir} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${CXX} -DKV5300_LAYERS_MODULE=${SOURCE_DIR}/cmake/kv5300_layers.cmake
      "-DFIXTURE_LAYERS=${layers}" ${switch}
    RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(outcome "configure fails")
  if(configured EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir}
      RESULT_VARIABLE built OUTPUT_VARIABLE buildOut ERROR_VARIABLE buildOut)
    string(APPEND out "${buildOut}")
    set(outcome "build fails")
    if(built EQUAL 0)
      set(outcome "build")
    endif()
  endif()

  set(passed FALSE)
  if(outcome STREQUAL expected)
    set(passed TRUE)
  endif()
  # CMake wraps its messages: compare with the line breaks taken out.
  string(REGEX REPLACE "[ \n]+" " " flat "${out}")
  if(passed AND message AND NOT flat MATCHES "${message}")
    set(passed FALSE)
  endif()
  if(passed)
    message(STATUS "${name}: ${expected}, as it should")
  else()
    message(SEND_ERROR "${name}: expected '${expected}' with '${message}', got '${outcome}':\n${out}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

check("layers ok" "lower;upper" "" "build" "")
check("include reaching up" "lower;upper" -DREACH_UP_BY_INCLUDE=ON "build fails" "upper/upper.h: No such file")
check("link reaching up" "lower;upper" -DREACH_UP_BY_LINK=ON "configure fails"
  "lower \\(layer lower\\) links upper, which belongs to the layer upper above it")
check("missing layer folder" "lower;absent;upper" "" "configure fails"
  "Layer folder absent has no CMakeLists.txt")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
