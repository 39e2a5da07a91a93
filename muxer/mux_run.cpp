/*
 * Runs one mux from a parsed command. It opens the source with libavformat, picks its first real
 * video stream and checks each -a stream against it, reads every subtitle track whole, and rejects
 * an output that is one of the inputs. Writing goes through AviOutput into the temporary file of a
 * PendingOutput: the copied streams are added first, then one XSUB stream per track. Subtitle
 * packets of all tracks are merged into one queue by start time and slotted in front of the video
 * packets as the source is copied in read order. Any return before commit leaves the PendingOutput
 * to remove its temporary file, so a failed run never touches the output's name.
 */
#include "mux_run.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "av_error.h"
#include "avi_output.h"
#include "output_file.h"
#include "vobsub_input.h"
#include "xsub_input.h"

namespace muxer {

namespace {

// A copied stream of the source and the output stream it goes to.
struct CopiedStream {
    // Indexes into the source's streams; output_index stays -1 until add_copy_of gives the output
    // stream.
    int source_index = -1;
    int output_index = -1;
};

// One subtitle packet in the merged order of all tracks.
struct QueuedSubtitle {
    int64_t start_ms;
    int output_index;
    // Points into a packet vector of `tracks`, which stays unchanged while the queue is in use.
    const SubtitlePacket* packet;
};

// The frame that subtitles are placed on, as the converter's tracks place them: 720
// pixels wide, 576 rows for a film of exactly 25 frames per second (PAL), else 480 (NTSC).
struct SubtitleFrame {
    int width;
    int height;
};

// Uses avg_frame_rate and falls back on r_frame_rate when that is unset. The rates are compared by
// value, so 25/1 and 50/2 both give 720x576, while 30000/1001 or 24/1 give 720x480.
SubtitleFrame subtitle_frame(const AVStream* video)
{
    AVRational rate = video->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = video->r_frame_rate;
    // r_frame_rate can also be 0/0; the den check makes that case NTSC.
    const bool pal = rate.den > 0 && av_cmp_q(rate, AVRational{25, 1}) == 0;
    return {720, pal ? 576 : 480};
}

// Any error while comparing counts as "not the same file", so an output that does not exist yet is
// never taken for an input.
bool same_file(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// An .idx extension in any case is enough; otherwise the file must begin with the signature, and a
// file shorter than it fails the read and is not VobSub.
bool is_vobsub_index(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".idx")
        return true;
    std::ifstream in(path, std::ios::binary);
    static const std::string kSignature = "# VobSub index file";
    std::string head(kSignature.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return in && head == kSignature;
}

// Checks in turn that the path exists, is not a folder and can be opened, naming `what` in the
// first failure found.
bool readable_file(const std::string& path, std::string* error, const char* what)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        *error = std::string("the ") + what + " \"" + path + "\" does not exist";
        return false;
    }
    if (std::filesystem::is_directory(path, ec)) {
        *error = std::string("the ") + what + " \"" + path + "\" is a folder, not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = std::string("cannot read the ") + what + " \"" + path + "\"";
        return false;
    }
    return true;
}

// VobSub pictures are fitted to the frame size, and pictures dropped by that are reported only as
// a warning; XSUB AVIs are read as they are.
bool read_subtitle_track(const SubtitleOption& option, int frame_width, int frame_height,
                         SubtitleTrack* track, std::ostream& messages, std::string* error)
{
    if (!readable_file(option.path, error, "subtitle file"))
        return false;
    bool ok;
    if (is_vobsub_index(option.path)) {
        int dropped = 0;
        ok = read_vobsub(option.path, frame_width, frame_height, track, &dropped, error);
        if (ok && dropped > 0)
            messages << "divxmux: warning: " << dropped << " picture(s) of \"" << option.path
                     << "\" lie wholly outside the " << frame_width << "x" << frame_height
                     << " frame and are left out\n";
    } else if (looks_like_avi(option.path)) {
        ok = read_xsub_avi(option.path, track, error);
    } else {
        *error = "the subtitle file \"" + option.path +
                 "\" is neither an AVI file with an XSUB stream nor a VobSub index (.idx)";
        return false;
    }
    // Stable, so packets with equal start times keep their file order.
    if (ok)
        std::stable_sort(track->packets.begin(), track->packets.end(),
                         [](const SubtitlePacket& a, const SubtitlePacket& b) {
                             return a.start_ms < b.start_ms;
                         });
    return ok;
}

// Prints "PROGRESS n%" whenever the whole percentage changes.
class ProgressLine {
public:
    explicit ProgressLine(std::ostream& out) : out_(out) {}
    void report(int percent)
    {
        // last_ starts at -1, so the first report always prints, even 0%.
        percent = std::clamp(percent, 0, 100);
        if (percent == last_)
            return;
        last_ = percent;
        out_ << "PROGRESS " << percent << "%\n";
        // Flushed so that a reader of the pipe sees each line when it is printed.
        out_.flush();
    }

private:
    std::ostream& out_;
    int last_ = -1;
};

ExitStatus fail(std::ostream& messages, const std::string& error)
{
    messages << "divxmux: " << error << "\n";
    messages.flush();
    return kExitFailed;
}

}  // namespace

ExitStatus run_mux(const MuxCommand& command, std::ostream& progress, std::ostream& messages)
{
    std::string error;
    ProgressLine progress_line(progress);

    // The source: its first video stream and the audio streams named by -a.
    if (!readable_file(command.video, &error, "video"))
        return fail(messages, error);
    AVFormatContext* raw_source = nullptr;
    int ret = avformat_open_input(&raw_source, command.video.c_str(), nullptr, nullptr);
    if (ret < 0)
        return fail(messages, "cannot open the video \"" + command.video + "\": " + av_error_text(ret));
    FormatInput source(raw_source);
    ret = avformat_find_stream_info(raw_source, nullptr);
    if (ret < 0)
        return fail(messages, "cannot read the streams of \"" + command.video + "\": " + av_error_text(ret));

    // The first video stream that is not an attached picture (cover art) is the one copied and
    // timed against.
    int video_index = -1;
    for (unsigned i = 0; i < raw_source->nb_streams && video_index < 0; ++i) {
        const AVStream* stream = raw_source->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            video_index = static_cast<int>(i);
    }
    if (video_index < 0)
        return fail(messages, "the video \"" + command.video + "\" has no video stream");
    const SubtitleFrame frame = subtitle_frame(raw_source->streams[video_index]);

    // The video is the first copied stream, so it becomes the first output stream; output indices
    // are filled in later.
    std::vector<CopiedStream> copied{{video_index, -1}};
    for (const AudioOption& audio : command.audio) {
        const std::string name = "-a #" + std::to_string(audio.stream_number) + " \"" + audio.path + "\"";
        if (!readable_file(audio.path, &error, "audio source"))
            return fail(messages, error);
        // The stream number is used directly as an index into the source's streams, so the audio
        // must come from the video file itself.
        if (!same_file(audio.path, command.video))
            return fail(messages, name + ": audio is taken from the video \"" + command.video +
                                      "\" only, not from another file");
        // For example, a source with 3 streams accepts #0 to #2 only.
        if (audio.stream_number >= static_cast<int>(raw_source->nb_streams))
            return fail(messages, name + ": the video has no stream #" +
                                      std::to_string(audio.stream_number) + " (it has " +
                                      std::to_string(raw_source->nb_streams) + " streams, #0 to #" +
                                      std::to_string(raw_source->nb_streams - 1) + ")");
        if (raw_source->streams[audio.stream_number]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            return fail(messages, name + ": stream #" + std::to_string(audio.stream_number) +
                                      " of the video is not an audio stream");
        // A stream named by two -a options is refused.
        for (const CopiedStream& c : copied) {
            if (c.source_index == audio.stream_number)
                return fail(messages, name + ": this stream is named twice");
        }
        copied.push_back({audio.stream_number, -1});
    }

    // Every subtitle track, read whole before anything is written.
    std::vector<SubtitleTrack> tracks(command.subtitles.size());
    // All tracks are read before the output is created, so a bad subtitle file ends the run with
    // nothing written.
    for (size_t t = 0; t < command.subtitles.size(); ++t) {
        if (!read_subtitle_track(command.subtitles[t], frame.width, frame.height, &tracks[t],
                                 messages, &error))
            return fail(messages, error);
    }

    // The output may not replace one of its own inputs.
    std::vector<std::string> inputs{command.video};
    for (const SubtitleOption& s : command.subtitles)
        inputs.push_back(s.path);
    // Audio paths need no check here, since each was shown above to be the video file.
    for (const std::string& input : inputs) {
        if (same_file(command.output, input))
            return fail(messages, "the output \"" + command.output + "\" is one of the inputs");
    }

    // From here on, any return discards the temporary file through the PendingOutput's destructor.
    PendingOutput pending;
    if (!pending.create(command.output, &error))
        return fail(messages, error);
    AviOutput output;
    if (!output.open(pending.temp_path(), &error))
        return fail(messages, error);
    for (CopiedStream& c : copied) {
        c.output_index = output.add_copy_of(raw_source->streams[c.source_index], &error);
        if (c.output_index < 0)
            return fail(messages, error);
    }
    std::vector<QueuedSubtitle> queue;
    // XSUB streams follow the copied ones; each track's packets are queued with the output index
    // of its stream.
    for (size_t t = 0; t < tracks.size(); ++t) {
        const SubtitleOption& option = command.subtitles[t];
        const int index = output.add_xsub_stream(option.title, option.language, frame.width,
                                                 frame.height, &error);
        if (index < 0)
            return fail(messages, error);
        for (const SubtitlePacket& packet : tracks[t].packets)
            queue.push_back({std::max<int64_t>(packet.start_ms, 0), index, &packet});
    }
    // The stable sort merges the tracks by start time and keeps track order when starts are equal.
    std::stable_sort(queue.begin(), queue.end(), [](const QueuedSubtitle& a, const QueuedSubtitle& b) {
        return a.start_ms < b.start_ms;
    });
    if (!output.start(&error))
        return fail(messages, error);

    // Maps each source stream to its output stream, -1 for streams that are not copied; those are
    // set to discard so the demuxer can skip them.
    std::vector<int> output_of(raw_source->nb_streams, -1);
    for (const CopiedStream& c : copied)
        output_of[c.source_index] = c.output_index;
    for (unsigned i = 0; i < raw_source->nb_streams; ++i) {
        if (output_of[i] < 0)
            raw_source->streams[i]->discard = AVDISCARD_ALL;
    }

    // When the size is unknown (zero or negative), progress stays at 0% until the end.
    const int64_t source_size = avio_size(raw_source->pb);
    progress_line.report(0);
    size_t next_subtitle = 0;
    Packet packet;
    if (!packet)
        return fail(messages, "out of memory");
    while ((ret = av_read_frame(raw_source, packet.get())) >= 0) {
        const int index = output_of[packet->stream_index];
        if (index < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        const AVRational time_base = raw_source->streams[packet->stream_index]->time_base;
        // The decoding time is preferred; a packet with neither time sends no subtitles ahead of
        // it.
        const int64_t when = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        if (when != AV_NOPTS_VALUE && packet->stream_index == video_index) {
            // Each subtitle goes in just before the first video frame at or after its start.
            const int64_t now_ms = av_rescale_q(when, time_base, AVRational{1, 1000});
            while (next_subtitle < queue.size() && queue[next_subtitle].start_ms <= now_ms) {
                const QueuedSubtitle& q = queue[next_subtitle++];
                if (!output.write_subtitle(q.output_index, *q.packet, &error))
                    return fail(messages, error);
            }
        }
        if (!output.write_copied(packet.get(), time_base, index, &error))
            return fail(messages, error);
        av_packet_unref(packet.get());
        if (source_size > 0)
            progress_line.report(static_cast<int>(avio_tell(raw_source->pb) * 100 / source_size) - 1);
    }
    // End of file is the normal end of the loop; any other read error fails the run.
    if (ret != AVERROR_EOF)
        return fail(messages, "cannot read the video \"" + command.video + "\": " + av_error_text(ret));
    // Subtitles that start after the last video frame are written at the end.
    for (; next_subtitle < queue.size(); ++next_subtitle) {
        const QueuedSubtitle& q = queue[next_subtitle];
        if (!output.write_subtitle(q.output_index, *q.packet, &error))
            return fail(messages, error);
    }
    if (!output.finish(&error))
        return fail(messages, error);
    // Renames only after finish has written the whole file.
    if (!pending.commit(&error))
        return fail(messages, error);
    progress_line.report(100);
    return kExitOk;
}

}  // namespace muxer
