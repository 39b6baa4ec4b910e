"""The engine's offline speech recogniser, for installations without whisper.

It answers the three calls the engine makes of a recogniser:
load_model(name, download_root=...), load_audio(path) and
model.transcribe(audio), whose result holds the words under "text". It runs
Debian's pocketsphinx with its US English model. A recording named after the
"voiceCommand" request is decoded against the grammar of the voice commands
(voicecommands.gram beside this file); any other with the general language
model. Spoken numbers come back as digits ("forty five" becomes "45").

The command grammar is closed: any sound decodes to its nearest sentence.
So a command recording must not end while the voice still sounds: one let
go of too early ends in the middle of a word, which the grammar completes
as another ("to for..." heard as "to four"). And its hypothesis passes two
tests before it is written:
- against a free loop of the model's phones over the same samples: the
  grammar's path scores far below the loop's on speech that is no command.
  The result's "confidence" is that margin per 10 ms frame of speech (the
  frames the grammar's path spends outside silence); it must reach
  MIN_COMMAND_CONFIDENCE.
- against its closest competitor, the best sentence of the grammar without
  one of the hypothesis's words that means another command ("increase" for
  "decrease", "ten" for "thirty"). The result's "margin" is how far the
  hypothesis scores above it, in score units over the whole utterance (the
  difference lies in the words that differ, whatever the sentence's
  length); it must reach MIN_COMPETITOR_MARGIN.
A hypothesis of a recording cut off, or that fails either test, has the
text "" and moves to "rejected" (with "cut" true, or the competitor when
that test failed), so no command runs.

Subtitles: subtitle_segments(path) cuts a recording of any format ffmpeg
reads at its pauses and writes each stretch of speech with the general
model, with the time its speech ends. A pause is quiet against the
recording's own floor, so steady noise under the voice (a fan, hiss,
rumble) does not join the whole narration into one stretch.
"""
import audioop
import os
import re
import subprocess
import tempfile
import wave

from pocketsphinx import Decoder, FsgModel

MODEL_FOLDER = "/usr/share/pocketsphinx/model/en-us"
GRAMMAR_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "voicecommands.gram")
COMMAND_REQUEST = "voiceCommand"
SAMPLE_RATE = 16000
# Subtitles: speech is cut at pauses of at least PAUSE_SECONDS, measured in
# frames of FRAME_SECONDS. Loudness is taken above SPEECH_LOWEST_HZ, where
# the voice is and rumble is not. A frame is quiet below QUIET_SHARE of the
# way from the floor (the FLOOR_SHARE quantile of the frames' loudness: the
# noise in the pauses) to the loud end (the 95 % quantile, or the loudest
# LOUD_FRAMES when speech is rarer than that). A stretch longer than
# LONGEST_SECONDS is cut at its quietest frame.
FRAME_SECONDS = 0.02
PAUSE_SECONDS = 0.25
SPEECH_LOWEST_HZ = 300
FLOOR_SHARE = 0.2
QUIET_SHARE = 0.1
LOUD_FRAMES = 25
LONGEST_SECONDS = 10.0

_UNITS = {w: n for n, w in enumerate(
    "zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
    "fifteen sixteen seventeen eighteen nineteen".split())}
_TENS = {w: 10 * (n + 2) for n, w in enumerate("twenty thirty forty fifty sixty seventy eighty ninety".split())}
_SCALES = {"hundred": 100, "thousand": 1000}


class Audio:
    """Mono 16-bit samples at 16 kHz and the request they were recorded for."""

    def __init__(self, samples, request):
        self.samples = samples
        self.request = request


def load_audio(path):
    """The utterance of a mono 16-bit wave file, resampled to 16 kHz."""
    with wave.open(path, "rb") as recording:
        if recording.getnchannels() != 1 or recording.getsampwidth() != 2:
            raise ValueError("%s is not mono 16-bit audio" % path)
        rate = recording.getframerate()
        samples = recording.readframes(recording.getnframes())
    if rate != SAMPLE_RATE:
        samples, _ = audioop.ratecv(samples, 2, 1, rate, SAMPLE_RATE, None)
    request = os.path.splitext(os.path.basename(path))[0]
    return Audio(samples, request)


def load_any_audio(path):
    """Mono 16-bit samples at 16 kHz of any recording ffmpeg reads."""
    decoded = subprocess.run(
        ["ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-f", "s16le", "-ac", "1",
         "-ar", str(SAMPLE_RATE), "-"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if decoded.returncode != 0:
        raise ValueError("%s cannot be decoded: %s" % (path, decoded.stderr.decode(errors="replace").strip()))
    if not decoded.stdout:
        raise ValueError("%s holds no audio" % path)
    return decoded.stdout


def _high_passed(samples):
    """The samples without what lies below SPEECH_LOWEST_HZ."""
    raw = ["-f", "s16le", "-ac", "1", "-ar", str(SAMPLE_RATE)]
    filtered = subprocess.run(
        ["ffmpeg", "-nostdin", "-loglevel", "error"] + raw + ["-i", "-", "-af", "highpass=f=%d" % SPEECH_LOWEST_HZ]
        + raw + ["-"], input=samples, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if filtered.returncode != 0:
        raise ValueError("the speech could not be filtered: %s" % filtered.stderr.decode(errors="replace").strip())
    return filtered.stdout


def _split_longest(spans, loudness, longest):
    """Cuts each span longer than `longest` frames at its quietest frame."""
    out = []
    while spans:
        start, end = spans.pop(0)
        if end - start <= longest:
            out.append((start, end))
            continue
        inner = range(start + longest // 4, end - longest // 4)
        cut = min(inner, key=lambda frame: loudness[frame])
        spans[:0] = [(start, cut), (cut, end)]
    return out


def speech_spans(samples):
    """The stretches of speech as (first frame, end frame), frames of
    FRAME_SECONDS."""
    width = int(SAMPLE_RATE * FRAME_SECONDS) * 2
    if len(samples) < width:
        return []
    voice = _high_passed(samples)
    loudness = [audioop.rms(voice[at:at + width], 2) for at in range(0, len(samples) - width + 1, width)]
    ordered = sorted(loudness)
    loud = ordered[max(len(ordered) - LOUD_FRAMES, int(0.95 * (len(ordered) - 1)))]
    floor = ordered[int(FLOOR_SHARE * (len(ordered) - 1))]
    quiet = max(floor + (loud - floor) * QUIET_SHARE, 1)
    pause = int(PAUSE_SECONDS / FRAME_SECONDS)
    spans = []
    start = None
    silent = 0
    for frame, level in enumerate(loudness):
        if level >= quiet:
            if start is None:
                start = frame
            silent = 0
        elif start is not None:
            silent += 1
            if silent >= pause:
                spans.append((start, frame - silent + 1))
                start, silent = None, 0
    if start is not None:
        spans.append((start, len(loudness) - silent))
    return _split_longest(spans, loudness, int(LONGEST_SECONDS / FRAME_SECONDS))


def subtitle_segments(path):
    """(text, end in seconds) of each stretch of speech in the recording
    that the general model writes as words."""
    samples = load_any_audio(path)
    model = Model()
    width = int(SAMPLE_RATE * FRAME_SECONDS) * 2
    segments = []
    for start, end in speech_spans(samples):
        text = model.transcribe(Audio(samples[start * width:end * width], "subtitles"))["text"]
        if text:
            segments.append((text, round(end * FRAME_SECONDS, 2)))
    return segments


def digits_for_numbers(text):
    """The words with every run of spoken number words written as digits."""
    out = []
    value = None  # the number being read, None between numbers
    pending_and = False
    for word in text.split():
        if word in _UNITS or word in _TENS:
            small = _UNITS.get(word, _TENS.get(word))
            if value is None:
                value = small
            elif value % 100 == 0 and value > 0 or (value % 10 == 0 and value >= 20 and small < 10):
                value += small
            else:
                out.append(str(value))
                value = small
            pending_and = False
            continue
        if word in _SCALES and value is not None:
            value *= _SCALES[word]
            continue
        if word == "and" and value is not None and value >= 100 and not pending_and:
            pending_and = True
            continue
        if value is not None:
            out.append(str(value))
            if pending_and:
                out.append("and")
            value, pending_and = None, False
        out.append(word)
    if value is not None:
        out.append(str(value))
        if pending_and:
            out.append("and")
    return " ".join(out)


# Words of the commands the Debian dictionary lacks, in its phone set.
EXTRA_WORDS = {
    "voxel": "V AA K S AH L",
    "voxels": "V AA K S AH L Z",
    "thresholded": "TH R EH SH OW L D IH D",
    "3d": "TH R IY D IY",
    "swc": "EH S D AH B AH L Y UW S IY",
    "swcs": "EH S D AH B AH L Y UW S IY Z",
}
COMMAND_SEARCH = "commands"
GENERAL_SEARCH = "general"
PHONE_LOOP_SEARCH = "phones"
# The model's phones, each a word of the phone loop.
PHONES = ("AA AE AH AO AW AY B CH D DH EH ER EY F G HH IH IY JH K L M N NG OW OY P R S SH T TH "
          "UH UW V W Y Z ZH").split()
# Both measured on espeak-ng voices (docs/engine.md, "Spoken commands"):
# no sentence outside the grammar reached the confidence (the closest
# scored -13.4); a command heard as another scored at most 327 above the
# closest sentence of the command said.
MIN_COMMAND_CONFIDENCE = -12.0
MIN_COMPETITOR_MARGIN = 350
# A command recording ends in the voice when its last TAIL_SECONDS are
# louder than TAIL_SHARE of the way from the floor (the TAIL_FLOOR_SHARE
# quantile) to the loud end (the 95 % quantile) of its 10 ms frames, all
# above SPEECH_LOWEST_HZ. Measured on espeak-ng voices, also under white
# noise at -20 dB and brown noise at -10 dB: no whole sentence ends in the
# voice; three quarters of the sentences cut at 60 % of their length do
# (the others are cut between words, where no sound tells).
TAIL_SECONDS = 0.05
TAIL_SHARE = 0.1
TAIL_FLOOR_SHARE = 0.1
# Words not left out to find a competitor: they carry no meaning.
MEANINGLESS_WORDS = frozenset(("the", "please"))
# Words the command table reads alike (the bound words as its word rules
# read them, the plural of a feature as its singular).
SAME_MEANING = {"min": "lower", "minimum": "lower", "max": "upper", "maximum": "upper",
                "points": "point", "traces": "trace", "tracks": "track", "masks": "mask"}


def command_meaning(text):
    """The words of a command sentence as the command table reads them:
    numbers as digits, without the words that carry no meaning, each word
    the table reads alike as one. Sentences of different meaning may share
    it only where the table reads them alike."""
    return tuple(SAME_MEANING.get(word, word) for word in digits_for_numbers(text).split()
                 if word not in MEANINGLESS_WORDS)


def ends_in_voice(samples):
    """Whether the voice still sounds at the end of the mono 16-bit samples
    at SAMPLE_RATE (TAIL_SECONDS)."""
    width = int(SAMPLE_RATE * 0.01) * 2
    tail = int(TAIL_SECONDS * SAMPLE_RATE) * 2
    if len(samples) < 2 * tail:
        return False
    voice = _high_passed(samples)
    ordered = sorted(audioop.rms(voice[at:at + width], 2) for at in range(0, len(voice) - width + 1, width))
    loud = ordered[int(0.95 * (len(ordered) - 1))]
    floor = ordered[int(TAIL_FLOOR_SHARE * (len(ordered) - 1))]
    return audioop.rms(voice[-tail:], 2) > floor + (loud - floor) * TAIL_SHARE


def _scratch_folder():
    """A new temporary folder, removed when its block ends. The interpreter
    remembers its temporary folder from the first call; when that folder is
    gone (a test's, or one a cleaner removed), it looks for one again."""
    if not os.path.isdir(tempfile.gettempdir()):
        tempfile.tempdir = None
    return tempfile.TemporaryDirectory(prefix="velquor_speech")


def _pronunciation_word(word):
    """The dictionary word of one of its pronunciations ("decrease(2)")."""
    return re.sub(r"\(\d+\)$", "", word)


class Model:
    """One decoder with the searches: the command grammar, the phone loop
    and the grammar without a word (made as needed) that weigh its
    hypotheses and, once needed, the general language model."""

    def __init__(self):
        for needed in (os.path.join(MODEL_FOLDER, "en-us"), os.path.join(MODEL_FOLDER, "cmudict-en-us.dict")):
            if not os.path.exists(needed):
                raise RuntimeError("%s is missing (Debian's pocketsphinx-en-us)" % needed)
        config = Decoder.default_config()
        config.set_string("-hmm", os.path.join(MODEL_FOLDER, "en-us"))
        config.set_string("-dict", os.path.join(MODEL_FOLDER, "cmudict-en-us.dict"))
        config.set_string("-logfn", os.devnull)
        # Each frame's scores are normalised by its best senone: over all of
        # them, not only those the search in use reaches, so the scores of
        # the grammar, the phone loop and a competitor compare.
        config.set_boolean("-compallsen", True)
        self._decoder = Decoder(config)
        for word, phones in EXTRA_WORDS.items():
            self._decoder.add_word(word, phones, True)
        self._decoder.set_jsgf_file(COMMAND_SEARCH, GRAMMAR_FILE)
        loop = []
        for phone in PHONES:
            self._decoder.add_word("phone_" + phone.lower(), phone, True)
            loop.append("phone_" + phone.lower())
        self._decoder.set_jsgf_string(
            PHONE_LOOP_SEARCH, "#JSGF V1.0;\ngrammar phones;\npublic <phones> = (%s)+;\n" % " | ".join(loop))
        self._general = False
        self._search = None
        self._grammar_lines = self._written_grammar()
        self._searches_without = set()

    def _written_grammar(self):
        """The command grammar's state machine in its text form, without the
        silence and filler loops a search adds itself when it loads one."""
        with _scratch_folder() as folder:
            path = os.path.join(folder, "commands.fsg")
            self._decoder.get_fsg(COMMAND_SEARCH).writefile(path)
            with open(path) as written:
                lines = written.read().splitlines()
        return [line for line in lines if not line.startswith("TRANSITION") or not self._is_filler(line)]

    @staticmethod
    def _is_filler(transition):
        fields = transition.split()
        return len(fields) == 5 and (fields[4] == "<sil>" or fields[4].startswith("["))

    def _search_without(self, word):
        """The search of the command grammar with no path through `word`."""
        name = "without_" + word
        if name in self._searches_without:
            return name
        kept = [line for line in self._grammar_lines
                if not line.startswith("TRANSITION") or len(line.split()) != 5
                or _pronunciation_word(line.split()[4]) != word]
        decoder = self._decoder
        with _scratch_folder() as folder:
            path = os.path.join(folder, "without.fsg")
            with open(path, "w") as out:
                out.write("\n".join(kept) + "\n")
            decoder.set_fsg(name, FsgModel(path, decoder.get_logmath(), decoder.get_config().get_float("-lw")))
        self._searches_without.add(name)
        return name

    def _search_for(self, request):
        if request == COMMAND_REQUEST:
            return COMMAND_SEARCH
        # The general language model is large: loaded for the first dictation.
        if not self._general:
            self._decoder.set_lm_file(GENERAL_SEARCH, os.path.join(MODEL_FOLDER, "en-us.lm.bin"))
            self._general = True
        return GENERAL_SEARCH

    def _decode(self, search, samples):
        """The hypothesis of `search` over the samples, None when its
        search reached no end."""
        decoder = self._decoder
        # Switching searches rebuilds the decoder's search: only on a change.
        if search != self._search:
            decoder.set_search(search)
            self._search = search
        decoder.start_utt()
        decoder.process_raw(samples, False, True)
        decoder.end_utt()
        return decoder.hyp()

    def _speech_frames(self):
        """The frames the last decoding's path spends on words, not on
        silence or noise."""
        return sum(segment.end_frame - segment.start_frame + 1 for segment in self._decoder.seg()
                   if not segment.word.startswith(("<", "[")))

    def _command_confidence(self, hypothesis, samples):
        """How far the grammar's path scores above the phone loop's, per
        frame of speech: both paths score alike on the silence around the
        words, which would bring a short command's margin nearer nought
        than a long one's."""
        frames = max(self._speech_frames(), 1)
        loop = self._decode(PHONE_LOOP_SEARCH, samples)
        if loop is None:
            return float("-inf")
        return (hypothesis.best_score - loop.best_score) / frames

    def _closest_competitor(self, hypothesis, samples):
        """(sentence, margin) of the best sentence without one of the
        hypothesis's words that means another command, margin its score
        below the hypothesis's; (None, inf) when there is none."""
        meant = command_meaning(hypothesis.hypstr)
        closest, margin = None, float("inf")
        for word in dict.fromkeys(hypothesis.hypstr.split()):
            if word in MEANINGLESS_WORDS:
                continue
            competitor = self._decode(self._search_without(word), samples)
            if competitor is None or command_meaning(competitor.hypstr) == meant:
                continue
            if hypothesis.best_score - competitor.best_score < margin:
                closest, margin = competitor.hypstr, hypothesis.best_score - competitor.best_score
        return closest, margin

    def transcribe(self, audio):
        hypothesis = self._decode(self._search_for(audio.request), audio.samples)
        words = hypothesis.hypstr if hypothesis is not None else ""
        if audio.request != COMMAND_REQUEST:
            return {"text": digits_for_numbers(words)}
        if not words:
            return {"text": "", "confidence": float("-inf")}
        heard = digits_for_numbers(words)
        if ends_in_voice(audio.samples):
            return {"text": "", "rejected": heard, "cut": True}
        confidence = self._command_confidence(hypothesis, audio.samples)
        if confidence < MIN_COMMAND_CONFIDENCE:
            return {"text": "", "rejected": heard, "confidence": confidence}
        competitor, margin = self._closest_competitor(hypothesis, audio.samples)
        if margin < MIN_COMPETITOR_MARGIN:
            return {"text": "", "rejected": heard, "confidence": confidence,
                    "competitor": digits_for_numbers(competitor), "margin": margin}
        return {"text": heard, "confidence": confidence, "margin": margin}


def load_model(name, download_root=None):
    """A recogniser; the name and the download folder are whisper's and
    mean nothing here: the model is Debian's."""
    del name, download_root
    return Model()
