/*
 * Judges whether a recorded wave file holds speech by calling a Python package through the
 * interpreter's C interface. Import has to succeed before Load, and both before HasSpeech: each
 * step answers false when a pointer it needs is still null. The module and the model are owned
 * references, kept until the destructor. Python errors are cleared or logged before the lock is
 * given back, so none stays pending for the next caller.
 */
#include "pyvelquor/silerovadmodel.h"

#include <Python.h>

#include <memory>

#include "audio/voiceactivitydetector.h"
#include "nqframework/nqbase/nqlog.h"
#include "pyvelquor/interpreterlock.h"
#include "pyvelquor/pythonerror.h"

namespace Pyvelquor {

SileroVoiceActivityModel::~SileroVoiceActivityModel() {
  // Once the interpreter is finalised its lock can't be taken, so the references are left alone.
  if (!Py_IsInitialized()) return;
  InterpreterLock lock;
  Py_XDECREF(m_model);
  Py_XDECREF(m_module);
}

bool SileroVoiceActivityModel::Import() {
  if (!Py_IsInitialized()) return false;
  InterpreterLock lock;
  m_module = PyImport_ImportModule("silero_vad");
  if (m_module != nullptr) return true;
  // An optional package: without it the detector falls back to WebRTC's.
  PyErr_Clear();
  Log(0, "silero_vad could not be imported: voice activity is detected by WebRTC's detector");
  return false;
}

bool SileroVoiceActivityModel::Load() {
  if (!m_module) return false;
  InterpreterLock lock;
  PyObject* load = PyObject_GetAttrString(m_module, "load_silero_vad");
  m_model = load ? PyObject_CallObject(load, nullptr) : nullptr;
  Py_XDECREF(load);
  if (!m_model) ReportPythonError("silero_vad model could not be loaded");
  return m_model != nullptr;
}

bool SileroVoiceActivityModel::HasSpeech(const std::string& wavePath) {
  if (!m_module || !m_model) return false;
  InterpreterLock lock;
  // The call may replace the module's attributes; keep ours alive meanwhile.
  Py_INCREF(m_module);
  Py_INCREF(m_model);
  PyObject* readAudio = PyObject_GetAttrString(m_module, "read_audio");
  PyObject* timestamps = PyObject_GetAttrString(m_module, "get_speech_timestamps");
  PyObject* path = PyUnicode_FromString(wavePath.c_str());
  PyObject* pathArgs = path ? PyTuple_Pack(1, path) : nullptr;
  PyObject* audio = readAudio && pathArgs ? PyObject_CallObject(readAudio, pathArgs) : nullptr;
  PyObject* args = audio ? PyTuple_Pack(2, audio, m_model) : nullptr;
  PyObject* keywords = PyDict_New();
  PyObject* minimum = PyLong_FromLong(50);
  if (keywords && minimum) PyDict_SetItemString(keywords, "min_speech_duration_ms", minimum);
  PyObject* segments = args && timestamps && keywords ? PyObject_Call(timestamps, args, keywords) : nullptr;
  // Any null above falls through to here: if read_audio raises, audio, args and segments are null
  // and the answer is false. An empty list also means no speech.
  const bool speech = segments && PyList_Check(segments) && PyList_Size(segments) > 0;
  if (PyErr_Occurred()) ReportPythonError("silero_vad could not judge the recording");
  Py_XDECREF(segments);
  Py_XDECREF(minimum);
  Py_XDECREF(keywords);
  Py_XDECREF(args);
  Py_XDECREF(audio);
  Py_XDECREF(pathArgs);
  Py_XDECREF(path);
  Py_XDECREF(timestamps);
  Py_XDECREF(readAudio);
  Py_DECREF(m_model);
  Py_DECREF(m_module);
  return speech;
}

// Touches no Python object, so InitThreads can call it before the interpreter starts.
void RegisterVoiceActivityModel() {
  VoiceActivityDetector::SetModelFactory([] { return std::make_unique<SileroVoiceActivityModel>(); });
}

}  // namespace Pyvelquor
