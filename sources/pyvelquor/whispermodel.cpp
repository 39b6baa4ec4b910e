/*
 * Turns a recorded wave file into text through one of two Python packages called in the same way.
 * Load imports a package when none is held yet and then builds the model; Transcribe answers false
 * until both exist, and Release drops them. Load's Python errors end up in m_loadProblem, while
 * Transcribe's go to the log.
 */
#include "pyvelquor/whispermodel.h"

#include <Python.h>

#include <memory>

#include "foundation/voxels/autoannotation/voicetotext/whisperrunner.h"
#include "nqframework/nqbase/nqlog.h"
#include "pyvelquor/interpreterlock.h"
#include "pyvelquor/pythonerror.h"

namespace Pyvelquor {

namespace {

constexpr const char* kWhisperPackage = "whisper";
constexpr const char* kOwnPackage = "velquor_speech";

// The bytes of the result's "text" as UTF-8; false when the result has no
// text member of string type.
bool TextOfResult(PyObject* result, std::string& text) {
  // The dictionary lends this reference, so only bytes is released below.
  PyObject* words = result && PyDict_Check(result) ? PyDict_GetItemString(result, "text") : nullptr;
  PyObject* bytes = words && PyUnicode_Check(words) ? PyUnicode_AsUTF8String(words) : nullptr;
  if (bytes == nullptr) return false;
  // Copying by size keeps the text whole even if it contains a zero byte.
  text.assign(PyBytes_AsString(bytes), static_cast<size_t>(PyBytes_Size(bytes)));
  Py_DECREF(bytes);
  return true;
}

}  // namespace

WhisperSpeechModel::~WhisperSpeechModel() { Release(); }

// REQUIRES: the interpreter lock is held, as Load does. The first package's error is cleared
// before the second is tried, so the message carries only the second one's.
bool WhisperSpeechModel::Import() {
  m_module = PyImport_ImportModule(kWhisperPackage);
  if (m_module != nullptr) return true;
  PyErr_Clear();
  m_module = PyImport_ImportModule(kOwnPackage);
  if (m_module == nullptr) {
    m_loadProblem = std::string(kWhisperPackage) + " is not installed and " + kOwnPackage +
                    " does not import: " + TakePythonError();
    return false;
  }
  m_ownPackage = true;
  return true;
}

bool WhisperSpeechModel::Load(const std::string& name, const std::string& downloadRoot) {
  // This exit leaves m_loadProblem unchanged.
  if (!Py_IsInitialized()) return false;
  InterpreterLock lock;
  if (m_module == nullptr && !Import()) return false;
  PyObject* load = PyObject_GetAttrString(m_module, "load_model");
  PyObject* args = Py_BuildValue("(s)", name.c_str());
  PyObject* keywords = PyDict_New();
  // Decoded as a file name, so a folder whose bytes are not valid UTF-8 can still be passed.
  PyObject* root = PyUnicode_DecodeFSDefault(downloadRoot.c_str());
  if (keywords && root) PyDict_SetItemString(keywords, "download_root", root);
  m_model = load && args && keywords && root ? PyObject_Call(load, args, keywords) : nullptr;
  if (m_model == nullptr) {
    m_loadProblem = "the speech model does not load: " + TakePythonError();
  } else if (m_ownPackage) {
    Log(0, "%s is not installed: speech is recognised by %s", kWhisperPackage, kOwnPackage);
  }
  Py_XDECREF(root);
  Py_XDECREF(keywords);
  Py_XDECREF(args);
  Py_XDECREF(load);
  return m_model != nullptr;
}

bool WhisperSpeechModel::Transcribe(const std::string& wavePath, std::string& text) {
  if (m_module == nullptr || m_model == nullptr) return false;
  InterpreterLock lock;
  PyObject* loadAudio = PyObject_GetAttrString(m_module, "load_audio");
  PyObject* audio = loadAudio ? PyObject_CallFunction(loadAudio, "s", wavePath.c_str()) : nullptr;
  PyObject* transcribe = audio ? PyObject_GetAttrString(m_model, "transcribe") : nullptr;
  PyObject* args = audio ? PyTuple_Pack(1, audio) : nullptr;
  PyObject* keywords = PyDict_New();
  PyObject* result = transcribe && args && keywords ? PyObject_Call(transcribe, args, keywords) : nullptr;
  // An empty "text" still counts as an answer; on false the caller's text is untouched.
  const bool answered = TextOfResult(result, text);
  // A result such as {"text": None} raises nothing, so it is told apart from an exception and
  // logged separately.
  if (PyErr_Occurred()) {
    ReportPythonError("The utterance could not be transcribed");
  } else if (!answered) {
    LOG_ERROR("The speech model answered no text for %s", wavePath.c_str());
  }
  Py_XDECREF(result);
  Py_XDECREF(keywords);
  Py_XDECREF(args);
  Py_XDECREF(transcribe);
  Py_XDECREF(audio);
  Py_XDECREF(loadAudio);
  return answered;
}

void WhisperSpeechModel::Release() {
  if (!Py_IsInitialized() || (m_module == nullptr && m_model == nullptr)) return;
  InterpreterLock lock;
  // Clearing also nulls the pointers, so a second Release, such as the destructor's, returns
  // early.
  Py_CLEAR(m_model);
  Py_CLEAR(m_module);
}

void RegisterSpeechToTextModel() {
  WhisperRunner::SetModelFactory([] { return std::make_unique<WhisperSpeechModel>(); });
}

}  // namespace Pyvelquor
