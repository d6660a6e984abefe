# The application's sound assets: short tones the build makes with ffmpeg
# (no recorded sound is shipped). Each tone is a first note and an optional
# second one (frequency 0: none) that starts `gap` seconds later, both decaying.
find_program(FFMPEG_PROGRAM ffmpeg)

# pelorin_tone(<output variable> <asset path under the build tree> <first Hz> <second Hz> <gap s> <decay> <seconds>)
# Appends the made file to the output variable; ".mp3" assets are MP3, others WAV.
function(pelorin_tone out asset first second gap decay seconds)
  if(NOT FFMPEG_PROGRAM)
    message(FATAL_ERROR "the sound assets need ffmpeg (run scripts/setup.sh)")
  endif()
  set(file ${CMAKE_BINARY_DIR}/${asset})
  set(tone "0.45*sin(2*PI*${first}*t)*exp(-${decay}*t)")
  if(NOT second EQUAL 0)
    string(APPEND tone "+0.35*(1+sgn(t-${gap}))/2*sin(2*PI*${second}*t)*exp(-${decay}*(t-${gap}))")
  endif()
  if(asset MATCHES "\\.mp3$")
    set(codec -c:a libmp3lame -b:a 96k)
  else()
    set(codec -c:a pcm_s16le)
  endif()
  get_filename_component(folder ${file} DIRECTORY)
  add_custom_command(
    OUTPUT ${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${FFMPEG_PROGRAM} -hide_banner -loglevel error -y -f lavfi
            -i "aevalsrc=exprs=(1-exp(-300*t))*(${tone}):s=44100:d=${seconds}" -ac 1 ${codec} -bitexact ${file}
    COMMENT "Making the sound ${asset}"
    VERBATIM)
  set(${out} ${${out}} ${file} PARENT_SCOPE)
endfunction()
