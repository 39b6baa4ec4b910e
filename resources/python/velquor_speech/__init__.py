"""The engine's offline speech recogniser, for installations without whisper.

It answers the three calls the engine makes of a recogniser:
load_model(name, download_root=...), load_audio(path) and
model.transcribe(audio), whose result holds the words under "text". It runs
Debian's pocketsphinx with its US English model. A recording named after the
"voiceCommand" request is decoded against the grammar of the voice commands
(voicecommands.gram beside this file); any other with the general language
model. Spoken numbers come back as digits ("forty five" becomes "45").
"""
import audioop
import os
import wave

from pocketsphinx import Decoder

MODEL_FOLDER = "/usr/share/pocketsphinx/model/en-us"
GRAMMAR_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "voicecommands.gram")
COMMAND_REQUEST = "voiceCommand"
SAMPLE_RATE = 16000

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


class Model:
    """One decoder with two searches: the command grammar and, once needed,
    the general language model."""

    def __init__(self):
        config = Decoder.default_config()
        config.set_string("-hmm", os.path.join(MODEL_FOLDER, "en-us"))
        config.set_string("-dict", os.path.join(MODEL_FOLDER, "cmudict-en-us.dict"))
        config.set_string("-logfn", os.devnull)
        self._decoder = Decoder(config)
        for word, phones in EXTRA_WORDS.items():
            self._decoder.add_word(word, phones, True)
        self._decoder.set_jsgf_file(COMMAND_SEARCH, GRAMMAR_FILE)
        self._general = False
        self._search = None

    def _search_for(self, request):
        if request == COMMAND_REQUEST:
            return COMMAND_SEARCH
        # The general language model is large: loaded for the first dictation.
        if not self._general:
            self._decoder.set_lm_file(GENERAL_SEARCH, os.path.join(MODEL_FOLDER, "en-us.lm.bin"))
            self._general = True
        return GENERAL_SEARCH

    def transcribe(self, audio):
        decoder = self._decoder
        search = self._search_for(audio.request)
        # Switching searches rebuilds the decoder's search: only on a change.
        if search != self._search:
            decoder.set_search(search)
            self._search = search
        decoder.start_utt()
        decoder.process_raw(audio.samples, False, True)
        decoder.end_utt()
        hypothesis = decoder.hyp()
        words = hypothesis.hypstr if hypothesis is not None else ""
        return {"text": digits_for_numbers(words)}


def load_model(name, download_root=None):
    """A recogniser; the name and the download folder are whisper's and
    mean nothing here: the model is Debian's."""
    del name, download_root
    return Model()
