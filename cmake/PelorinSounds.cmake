# The application's sound assets: short tones the build makes with ffmpeg
# (no recorded sound is shipped). Each tone is a first note and an optional
# second one (frequency 0: none) that starts `gap` seconds later, both decaying;
# other sounds are written as an expression of time (pelorin_sound), pictures
# as an expression of the pixel position (pelorin_picture).
find_program(FFMPEG_PROGRAM ffmpeg)

# pelorin_tone(<output variable> <asset path under the build tree> <first Hz> <second Hz> <gap s> <decay> <seconds>)
# Appends the made file to the output variable; ".mp3" assets are MP3, others WAV.
function(pelorin_tone out asset first second gap decay seconds)
  set(tone "0.45*sin(2*PI*${first}*t)*exp(-${decay}*t)")
  if(NOT second EQUAL 0)
    string(APPEND tone "+0.35*(1+sgn(t-${gap}))/2*sin(2*PI*${second}*t)*exp(-${decay}*(t-${gap}))")
  endif()
  pelorin_sound(made ${asset} "(1-exp(-300*t))*(${tone})" ${seconds})
  set(${out} ${${out}} ${made} PARENT_SCOPE)
endfunction()

# pelorin_sound(<output variable> <asset path under the build tree> <ffmpeg aevalsrc expression of t> <seconds>)
# The general form: any expression (sample values -1 to 1, mono, 44.1 kHz).
function(pelorin_sound out asset expression seconds)
  if(asset MATCHES "\\.mp3$")
    set(codec -c:a libmp3lame -b:a 96k)
  else()
    set(codec -c:a pcm_s16le)
  endif()
  pelorin_ffmpeg_asset(made ${asset} "Making the sound ${asset}"
    -f lavfi -i "aevalsrc=exprs=${expression}:s=44100:d=${seconds}" -ac 1 ${codec})
  set(${out} ${${out}} ${made} PARENT_SCOPE)
endfunction()

# pelorin_picture(<output variable> <asset path under the build tree> <size> <ffmpeg geq expression of X, Y>)
# A grey picture drawn by a luma expression (0 to 255), saved as PNG.
function(pelorin_picture out asset size expression)
  pelorin_ffmpeg_asset(made ${asset} "Making the picture ${asset}"
    -f lavfi -i "color=c=gray:s=${size}x${size}:d=1" -vf "format=gray,geq=lum='${expression}'" -frames:v 1)
  set(${out} ${${out}} ${made} PARENT_SCOPE)
endfunction()

# The file ffmpeg makes from the arguments into the build tree (output variable: its path).
function(pelorin_ffmpeg_asset out asset comment)
  if(NOT FFMPEG_PROGRAM)
    message(FATAL_ERROR "the made assets need ffmpeg (run scripts/setup.sh)")
  endif()
  set(file ${CMAKE_BINARY_DIR}/${asset})
  get_filename_component(folder ${file} DIRECTORY)
  add_custom_command(
    OUTPUT ${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${FFMPEG_PROGRAM} -hide_banner -loglevel error -y ${ARGN} -bitexact ${file}
    COMMENT "${comment}"
    VERBATIM)
  set(${out} ${file} PARENT_SCOPE)
endfunction()
