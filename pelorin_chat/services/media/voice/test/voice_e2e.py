#!/usr/bin/env python3
"""A voice note from the real program under Xvfb against the devserver, with
the PulseAudio fixture's null-sink monitor as the microphone: sign in as
fx-alice, open the chat with Bob, play a tone made by ffmpeg into the null
sink and hold the composer's action button for three seconds. The release
sends one voice file ("voice_<ms>.m4a", "audio/mp4") to the devserver
(SendChatFile); the recorded file is an AAC file about as long as the hold whose
sound is the tone; the bubble's play button then plays it through the shared
voice player. Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PULSE_SERVER (the PulseAudio fixture) and PELORIN_BUILD_DIR."""
import glob
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402

# How long the record button is held once the recording has started.
HOLD_SECONDS = 3.0


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels:format=duration",
                          "-of", "json", path], capture_output=True, text=True).stdout
    return json.loads(out or "{}")


def volume_of(path):
    """The peak volume in dB of a file, by ffmpeg's volumedetect."""
    out = subprocess.run(["ffmpeg", "-hide_banner", "-i", path, "-af", "volumedetect", "-f", "null", "-"],
                         capture_output=True, text=True).stderr
    for line in out.splitlines():
        if "max_volume:" in line:
            return float(line.split("max_volume:")[1].split()[0])
    return None


def main():
    work = pt.temporary_folder("voice-e2e-")
    tone = os.path.join(work, "tone.wav")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=8",
                    "-af", "volume=0.5", tone], check=True)
    temp = os.path.join(work, "tmp")
    os.makedirs(temp)
    player = None
    with pt.fresh_program("voice-e2e-profile-", os.path.join(work, "profile"), TMPDIR=temp) as \
            (program, display, port, control):
        try:
            pt.open_chat_with_bob(program, display)
            geometry = pt.window_geometry(display)
            pt.check(geometry is not None, "the program's window is found")
            left, top, width, height = geometry

            mark = pt.call_mark(control)
            player = subprocess.Popen(["paplay", tone], env=os.environ)
            time.sleep(0.5)
            # The action button sits in the composer's bottom right corner, 8 px in.
            display.xdotool("mousemove", str(left + width - 8 - 24), str(top + height - 8 - 24))
            display.xdotool("mousedown", "1")
            # The hold is timed from the moment the capture runs: the start itself
            # (the microphone's pipeline) takes longer on a loaded machine.
            pt.check(program.wait_for("[AudioRecorderService] recording started", 15), "the recording starts")
            held_from = time.monotonic()
            time.sleep(1.5)
            display.shot("voice_recording")
            time.sleep(max(0.0, HOLD_SECONDS - (time.monotonic() - held_from)))
            display.xdotool("mouseup", "1")
            sent = pt.wait_for_own_calls(control, "SendChatFile", "", 30, mark)
            pt.check(len(sent) == 1, f"the held button sends one voice file ({len(sent)})")
            if sent:
                body = sent[0]["body"]
                pt.check("voice_" in body and ".m4a" in body, "the file is named voice_<ms>.m4a")
                pt.check("audio/mp4" in body, "its content type is audio/mp4")
            time.sleep(2.0)
            display.shot("voice_sent")
            # The sent note's bubble (the newest, above the composer): its play button plays it
            # through the shared player, a stream on the fixture's sink.
            if player:
                player.terminate()
                player.wait()
                player = None
            time.sleep(0.5)
            display.xdotool("mousemove", str(left + width - 280), str(top + height - 8 - 24 - 85), "click", "1")
            deadline = time.monotonic() + 10
            streams = ""
            while time.monotonic() < deadline and "Pelorin" not in streams and "pelorin" not in streams:
                streams = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True, text=True).stdout
                time.sleep(0.2)
            pt.check("elorin" in streams, "the bubble's play button plays the note on the sink")
            time.sleep(0.7)
            display.shot("voice_playing")
            recordings = glob.glob(os.path.join(temp, "**", "voice_*.m4a"), recursive=True)
            pt.check(len(recordings) == 1, f"one recording in the temporary folder ({recordings})")
            if recordings:
                facts = probe(recordings[0])
                streams = facts.get("streams", [])
                pt.check(len(streams) == 1 and streams[0].get("codec_name") == "aac", f"one AAC stream ({streams})")
                seconds = float(facts.get("format", {}).get("duration", 0))
                # The hold's first 250 ms are the long press; the null sink's monitor then takes
                # about a second before its first samples arrive.
                # The stop comes after the release: a loaded machine adds to the end.
                pt.check(HOLD_SECONDS - 0.5 <= seconds <= HOLD_SECONDS + 2.0, f"about the hold's length ({seconds} s)")
                volume = volume_of(recordings[0])
                pt.check(volume is not None and volume > -30, f"the tone was recorded (peak {volume} dB)")
        finally:
            if player:
                player.terminate()
                player.wait()
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
