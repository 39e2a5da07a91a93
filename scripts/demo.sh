#!/bin/sh
# make demo: makes a small sample AVI and a subtitle file, runs `ferlin generate` on them,
# prints the streams and subtitle times of the result and writes a picture of one frame
# with its subtitle.
set -eu
build=${1:-build}
ferlin="$build/bin/ferlin"
demo="$build/demo"
mkdir -p "$demo"
rm -f "$demo/ferlin.divx" "$demo/frame.png"

echo "== Making a sample video and subtitle file in $demo"
ffmpeg -v error -y -f lavfi -i "testsrc=size=720x576:rate=25:duration=8" \
    -f lavfi -i "sine=frequency=440:duration=8" \
    -c:v mpeg4 -vtag DX50 -q:v 4 -c:a mp3 "$demo/sample.avi"
printf '%s\r\n' \
    1 "00:00:01,000 --> 00:00:03,000" "Hello from Ferlin!" "" \
    2 "00:00:03,500 --> 00:00:06,000" "A second subtitle," "on two lines." "" \
    > "$demo/sample.srt"

echo "== ferlin generate"
"$ferlin" generate --avi "$demo/sample.avi" --sub1 "$demo/sample.srt" --lang1 en \
    --text-color1 Yellow --work-root "$demo/work"

echo "== Streams of $demo/ferlin.divx"
ffprobe -v error -show_entries stream=index,codec_type,codec_name,codec_tag_string,width,height \
    -of compact "$demo/ferlin.divx"
echo "== Subtitles (display times in ms)"
ffprobe -v error -select_streams s -show_entries subtitle=start_display_time,end_display_time,num_rects \
    -of compact "$demo/ferlin.divx"

ffmpeg -v error -y -i "$demo/ferlin.divx" \
    -filter_complex "[0:v][0:s]overlay=format=rgb[o]" -map "[o]" -ss 4 -frames:v 1 "$demo/frame.png"
echo "== A frame at 4 s with its subtitle: $demo/frame.png"
