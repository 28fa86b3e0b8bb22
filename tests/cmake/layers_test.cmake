# The build's layer rules on a fixture: an upper layer includes and links the lower one; the lower one
# reaching up by an include fails to compile, by a link fails to configure; a layer folder without a
# CMakeLists.txt fails to configure. Two trees kept apart both link the lower layer; either linking the
# other fails to configure, the later one in the list as well as the earlier.
# cmake -DSOURCE_DIR=... -DWORK=... -DCXX=... -DGENERATOR=... -P layers_test.cmake
set(failures 0)

# check(NAME LAYERS SWITCH EXPECTED MESSAGE [APART]): configures and builds the fixture with LAYERS, the
# trees kept APART and the SWITCH; EXPECTED is "build", "build fails" or "configure fails"; the output must match MESSAGE.
function(check name layers switch expected message)
  set(dir ${WORK}/${name})
  file(REMOVE_RECURSE ${dir})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/cmake/layers_fixture -B ${dir} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${CXX} -DKV5300_LAYERS_MODULE=${SOURCE_DIR}/cmake/kv5300_layers.cmake
      "-DFIXTURE_LAYERS=${layers}" "-DFIXTURE_APART=${ARGN}" ${switch}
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
set(apart "lower;left;right/inner")
check("trees apart ok" "${apart}" "" "build" "" left right)
check("later tree links earlier" "${apart}" -DRIGHT_LINKS_LEFT=ON "configure fails"
  "right \\(layer right/inner\\) links left of the layer left: right/ and left/ are kept apart" left right)
check("earlier tree links later" "${apart}" -DLEFT_LINKS_RIGHT=ON "configure fails"
  "left \\(layer left\\) links right of the layer right/inner: left/ and right/ are kept apart" left right)
check("trees not apart" "${apart}" -DRIGHT_LINKS_LEFT=ON "build" "")
check("apart names no layer" "${apart}" "" "configure fails"
  "APART names middle, which holds no layer folder" left middle)

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
