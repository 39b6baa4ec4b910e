"""Transcribes a recording into subtitle segments for the engine.

  whisperRunner.py --inputPath REC --outputPath OUT.json --model NAME

Writes OUT.json as one object whose members "0", "1"... each hold the
"text" of a segment and the "end" of its speech in seconds. The package
"whisper" with the model NAME transcribes when it can be imported; else
the engine's own recogniser (velquor_speech, beside this folder, over
Debian's pocketsphinx), which needs no model download. Exits non-zero,
writing nothing, when the recording cannot be read or transcribed.
"""
import argparse
import json
import os
import sys


def whisper_segments(whisper, path, model_name):
    result = whisper.load_model(model_name).transcribe(path)
    return [(segment["text"].strip(), float(segment["end"])) for segment in result["segments"]]


def own_segments(path):
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    try:
        import velquor_speech
    except ImportError as error:
        raise RuntimeError("whisper is not installed and velquor_speech does not import (%s)" % error) from error
    return velquor_speech.subtitle_segments(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--inputPath", required=True)
    parser.add_argument("--outputPath", required=True)
    parser.add_argument("--model", default="medium.en")
    args = parser.parse_args()
    try:
        import whisper
    except ImportError:
        whisper = None
    try:
        if whisper is not None:
            segments = whisper_segments(whisper, args.inputPath, args.model)
        else:
            segments = own_segments(args.inputPath)
    except (OSError, ValueError, RuntimeError) as error:
        print("Subtitles of %s: %s" % (args.inputPath, error), file=sys.stderr)
        return 1
    transcript = {str(i): {"text": text, "end": end} for i, (text, end) in enumerate(segments)}
    # Written whole or not at all: a cut file would read as fewer subtitles.
    partial = args.outputPath + ".part"
    with open(partial, "w", encoding="utf-8") as out:
        json.dump(transcript, out, indent=1)
    os.replace(partial, args.outputPath)
    return 0


if __name__ == "__main__":
    sys.exit(main())
