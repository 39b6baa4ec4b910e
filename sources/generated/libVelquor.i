%module(directors="1") libVelquor

// A field that is a record, list, map or handle answers a proxy pointing
// into its owner, so that it can be changed in place. The proxy keeps the
// owner from the collector: in `GetPresentationFile(name).header.description`
// nothing else holds the record once `.header` has been read.
%typemap(csvarout, excode=SWIGEXCODE2) SWIGTYPE *, SWIGTYPE [] %{
    get {
      global::System.IntPtr cPtr = $imcall;
      $csclassname ret = (cPtr == global::System.IntPtr.Zero) ? null : new $csclassname(cPtr, $owner);$excode
      $module.KeepOwner(ret, swigCPtr.Wrapper, $owner);
      return ret;
    } %}
%typemap(csvarout, excode=SWIGEXCODE2) SWIGTYPE & %{
    get {
      $csclassname ret = new $csclassname($imcall, $owner);$excode
      $module.KeepOwner(ret, swigCPtr.Wrapper, $owner);
      return ret;
    } %}
%pragma(csharp) modulecode=%{
  private static readonly global::System.Runtime.CompilerServices.ConditionalWeakTable<object, object> fieldOwners =
      new global::System.Runtime.CompilerServices.ConditionalWeakTable<object, object>();

  // The parts each owner handed out that point into it, so that a Dispose
  // that deletes the owner takes them along (their proxies then hold no
  // object). Dead ones are dropped as the list grows.
  private class Parts {
    internal readonly global::System.Collections.Generic.List<global::System.WeakReference> list =
        new global::System.Collections.Generic.List<global::System.WeakReference>();
    internal int pruneAt = 16;
  }
  private static readonly global::System.Runtime.CompilerServices.ConditionalWeakTable<object, Parts> partsOf =
      new global::System.Runtime.CompilerServices.ConditionalWeakTable<object, Parts>();

  internal static void KeepOwner(object field, object owner, bool fieldOwnsItsObject) {
    if (field == null || owner == null) return;
    fieldOwners.Add(field, owner);
    if (fieldOwnsItsObject) return;
    Parts parts = partsOf.GetOrCreateValue(owner);
    lock (parts) {
      if (parts.list.Count >= parts.pruneAt) {
        parts.list.RemoveAll(part => !part.IsAlive);
        parts.pruneAt = global::System.Math.Max(16, 2 * parts.list.Count);
      }
      parts.list.Add(new global::System.WeakReference(field));
    }
  }

  // Called as `owner`'s object is deleted: each part it handed out, and
  // theirs in turn, lets go of its object.
  internal static void ForgetParts(object owner) {
    Parts parts;
    if (!partsOf.TryGetValue(owner, out parts)) return;
    partsOf.Remove(owner);
    global::System.WeakReference[] taken;
    lock (parts) taken = parts.list.ToArray();
    foreach (global::System.WeakReference part in taken) {
      global::System.IDisposable proxy = part.Target as global::System.IDisposable;
      if (proxy == null) continue;
      ForgetParts(proxy);
      proxy.Dispose();
    }
  }

  // Globals belong to no record: their getters, here, find no owner.
  private static readonly global::System.Runtime.InteropServices.HandleRef swigCPtr =
      new global::System.Runtime.InteropServices.HandleRef(null, global::System.IntPtr.Zero);

  // The host callbacks handed to the engine (see %held_by_engine below).
  private static readonly global::System.Collections.Generic.HashSet<object> heldForEngine =
      new global::System.Collections.Generic.HashSet<object>();

  internal static void KeepForEngine(object callback) {
    lock (heldForEngine) heldForEngine.Add(callback);
  }

  // The engine would cut a text at its first NUL character (and open another
  // file than the one named): such a text is refused before the call.
  internal static string WholeText(string text, string parameter) {
    if (text != null && text.IndexOf('\0') >= 0)
      throw new global::System.ArgumentException("the text holds a NUL character, where the engine would cut it short",
                                                 parameter);
    return text;
  }

  internal static void RunHostCallback(object host, global::System.Action call) {
    RunHostCallback(host, () => { call(); return true; }, () => true);
  }

  // The host's override, run for the engine: an exception it throws must not
  // unwind through the engine's frames (their locks and destructors never
  // ran). It is logged, naming the host's class, and the engine goes on with
  // the answer of a callback that did nothing (`failed`).
  internal static T RunHostCallback<T>(object host, global::System.Func<T> call, global::System.Func<T> failed) {
    try {
      return call();
    } catch (global::System.Exception error) {
      string where = error.TargetSite == null ? "" : " in " + error.TargetSite.Name;
      Log(2, ("The host callback " + host.GetType().Name + " threw " + error.GetType().FullName + where + ": " +
              error.Message + "; the engine goes on as if it had done nothing").Replace('\0', ' '));
      return failed();
    }
  }
%}

// Text reaches the engine whole or not at all.
%include <std_string.i>
%typemap(csin) std::string, const std::string&, const char* "$module.WholeText($csinput, \"$csinput\")"

// A host callback (a class the host derives from) runs through the guard.
%typemap(csdirectorout) void "$module.RunHostCallback(this, () => $cscall)"
%typemap(csdirectorout) NativeFileDialog
  "NativeFileDialog.getCPtr($module.RunHostCallback(this, () => $cscall, () => new NativeFileDialog())).Handle"

// The engine keeps a plain pointer to a host callback, with no word on when
// it lets go: the one handed over stays alive, and its native side is never
// deleted (a Dispose of the host's leaves it), for the rest of the process.
%define %held_by_engine(TYPE)
%typemap(cscode) TYPE %{
  internal static global::System.Runtime.InteropServices.HandleRef getEngineCPtr($csclassname callback) {
    if (callback != null) {
      callback.swigCMemOwn = false;
      $module.KeepForEngine(callback);
    }
    return getCPtr(callback);
  }
%}
%typemap(csin) TYPE* "$csclassname.getEngineCPtr($csinput)"
%enddef
%held_by_engine(CSharpCallback)
%held_by_engine(PromptActionCallback)
%held_by_engine(FileDialogHost)

// The engine's pool threads that called the host's log sink belong to the
// runtime from then on, and mono waits for each of them at exit: the binding
// stops the pool when the process exits, before that wait.
%pragma(csharp) imclasscode=%{
  [global::System.Runtime.InteropServices.DllImport("libVelquor", EntryPoint="StopWorkerThreads")]
  private static extern void StopWorkerThreads();

  internal static readonly bool workerThreadsStopAtExit = StopWorkerThreadsAtExit();

  private static bool StopWorkerThreadsAtExit() {
    global::System.AppDomain.CurrentDomain.ProcessExit += (sender, arguments) => StopWorkerThreads();
    return true;
  }
%}

// A proxy that was disposed, or whose object was handed to the engine (a
// project placed in a Core), holds no object any more: calling it raises
// NullReferenceException, as calling a member of null does, instead of the
// engine reading through a null pointer.
%typemap(check, canthrow=1) SWIGTYPE *self %{
  if (!$1) {
    SWIG_CSharpSetPendingException(SWIG_CSharpNullReferenceException,
                                   "the $*1_ltype was disposed or handed to the engine");
    return $null;
  }
%}

// A host that calls the exported functions itself (a C program, without
// the C# binding's registration) finds the binding's callbacks set: a
// refusal logs its reason as an error and the call answers zero, false or
// null, and a text answered stays readable until the same thread's next
// one. The C# binding replaces them with its own as it loads.
%wrapper %{
namespace {

void SWIGSTDCALL LogRefusal(const char* message) { Log(2, "%s", message ? message : "refused"); }

void SWIGSTDCALL LogArgumentRefusal(const char* message, const char* parameter) {
  Log(2, "%s%s%s", message ? message : "", message && parameter ? ": " : "", parameter ? parameter : "");
}

char* SWIGSTDCALL KeepText(const char* text) {
  thread_local std::string kept;
  kept = text ? text : "";
  return kept.data();
}

struct CallbacksWithoutHost {
  CallbacksWithoutHost() {
    for (SWIG_CSharpException_t& entry : SWIG_csharp_exceptions) entry.callback = LogRefusal;
    for (SWIG_CSharpExceptionArgument_t& entry : SWIG_csharp_exceptions_argument) entry.callback = LogArgumentRefusal;
    SWIG_csharp_string_callback = KeepText;
  }
};
const CallbacksWithoutHost kCallbacksWithoutHost;

}  // namespace
%}

// A Dispose that deletes the object first lets go of the parts it handed
// out: their proxies then raise NullReferenceException instead of reading
// the deleted object.
%define %disposing(TYPEMAP, BASE)
%typemap(TYPEMAP, methodname="Dispose", methodmodifiers="protected", parameters="bool disposing") SWIGTYPE {
    lock(this) {
      if (swigCPtr.Handle != global::System.IntPtr.Zero) {
        if (swigCMemOwn) {
          $module.ForgetParts(this);
          swigCMemOwn = false;
          $imcall;
        }
        swigCPtr = new global::System.Runtime.InteropServices.HandleRef(null, global::System.IntPtr.Zero);
      }
      BASE
    }
  }
%enddef
%disposing(csdisposing, )
%disposing(csdisposing_derived, base.Dispose(disposing);)

%include "velquor.i"
