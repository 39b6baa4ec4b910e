// What a C# front end can do wrong through the binding, and what each
// mistake gives: every call does its job or refuses in its normal way
// (false, a C# exception, a logged line); the process never goes down.
using System;
using System.Runtime.CompilerServices;
using System.Threading;

public static class HostHostileTest {
  static string LogText() {
    return AppLog.GetInstance().GetText();
  }

  static void Collect() {
    for (int i = 0; i < 3; ++i) {
      GC.Collect();
      GC.WaitForPendingFinalizers();
    }
  }

  // Null when `call` throws an exception of type E whose message holds
  // `message`; otherwise what it did instead.
  static string Refusal<E>(Action call, string message) where E : Exception {
    try {
      call();
      return "taken";
    } catch (E error) {
      return error.Message.Contains(message) ? null : "message: " + error.Message;
    } catch (Exception error) {
      return error.GetType().Name + ": " + error.Message;
    }
  }

  // A proxy that was disposed, or whose object now belongs to the engine,
  // raises NullReferenceException for each member, whatever its kind (a
  // method, a field, a list, a shared object); the engine's own keep working.
  static string CheckProxiesWithoutObject() {
    var info = new DICOMFileInfo("/no/such/slice.dcm");
    info.Dispose();
    var names = new StringList();
    names.Add("cortex");
    names.Dispose();
    IExercise exercise = libVelquor.CreateExercise(3);
    exercise.Dispose();
    using (var core = new Core()) {
      var project = new VoxelProject();
      core.SetProject(project);
      Action[] calls = {() => info.GetRowDirection(), () => info.m_strFileName.ToString(), () => info.m_iSeries = 2,
                        () => names.Add("skull"), () => names.Count.ToString(), () => exercise.GetExerciseType(),
                        () => project.GetFrameCount()};
      for (int i = 0; i < calls.Length; ++i) {
        string refusal = Refusal<NullReferenceException>(calls[i], "was disposed or handed to the engine");
        if (refusal != null) return "call " + i + " on a proxy without its object: " + refusal;
      }
      if (core.GetCurrentProject() == null || core.GetCurrentProject().GetFrameCount() != 0)
        return "the Core's project after its host proxy was refused";
      core.CloseProjects();
    }
    return null;
  }

  [MethodImpl(MethodImplOptions.NoInlining)]
  static TeleprompterScriptLibrary ScriptsOfACoreNobodyHolds() {
    return new Core().GetTeleprompterScriptLibrary();
  }

  // A service keeps the Core it came from alive while the host uses it,
  // though the host holds the Core no more.
  static string CheckServicesKeepTheirCore() {
    TeleprompterScriptLibrary scripts = ScriptsOfACoreNobodyHolds();
    Collect();
    scripts.ReloadLibrary();
    if (!scripts.CreateScript("Day1", "") || scripts.GetEntries().Count != 1) return "scripts of a Core let go";
    return null;
  }

  // A Dispose that deletes an object takes the parts it handed out along,
  // and theirs in turn: a service of a disposed Core, a field of a field of
  // a disposed record raise NullReferenceException instead of reading freed
  // memory. A proxy that owns nothing deletes nothing: its parts stay.
  static string CheckPartsOfADisposedOwner() {
    TeleprompterScriptLibrary scripts;
    using (var core = new Core()) scripts = core.GetTeleprompterScriptLibrary();
    var meta = new RoiMeta();
    aabbf box = meta.bb;
    Vec3 corner = box.minimum;
    box.Dispose();
    corner.x = 2;
    if (meta.bb.minimum.x != 2) return "a part after a proxy that owns nothing was disposed";
    meta.Dispose();
    Action[] calls = {() => scripts.ReloadLibrary(), () => corner.x.ToString()};
    for (int i = 0; i < calls.Length; ++i) {
      string refusal = Refusal<NullReferenceException>(calls[i], "was disposed or handed to the engine");
      if (refusal != null) return "part " + i + " of a disposed owner: " + refusal;
    }
    return null;
  }

  class Thrower : CSharpCallback {
    public int calls;
    public override void PerformVoidCallback() {
      ++calls;
      throw new InvalidOperationException("the host's handler failed");
    }
  }

  class ThrowingDialogs : FileDialogHost {
    public override NativeFileDialog ShowDialog(FileDialogRequest request) {
      throw new System.IO.IOException("no display for a dialog");
    }
  }

  // An exception of the host's callback stops at the binding: the engine
  // call that ran it returns (its locks released: the next call runs), the
  // log names the host's class and what it threw, and a dialog that threw
  // counts as cancelled.
  static string CheckThrowingCallbacks() {
    var thrower = new Thrower();
    using (var core = new Core()) {
      core.SetCloseVelquorFromLayoutManagerCallback(thrower);
      core.CloseVelquorFromLayoutManager();
    }
    if (!LogText().Contains("E: The host callback Thrower threw System.InvalidOperationException in " +
                            "PerformVoidCallback: the host's handler failed; the engine goes on"))
      return "a throwing close callback not logged";
    ConfigManager.SetVariableChangedCallback(thrower);
    try {
      ConfigManager.SetIntVariable("hostHostileCount", 1);
      ConfigManager.SetIntVariable("hostHostileCount", 2);
    } finally {
      ConfigManager.SetVariableChangedCallback(null);
    }
    if (thrower.calls != 3 || ConfigManager.GetIntVariable("hostHostileCount") != 2)
      return "settings after a throwing callback: " + thrower.calls + " calls";
    libVelquor.SetFileDialogHost(new ThrowingDialogs());
    var result = new NativeFileDialog("/kept/before.json", true);
    try {
      libVelquor.ShowNativeFileDialog(result, "Project file (*.json)|*.json|", false);
    } finally {
      libVelquor.SetFileDialogHost(null);
    }
    if (result.IsOk()) return "a dialog that threw answered a file";
    return LogText().Contains("ThrowingDialogs threw System.IO.IOException in ShowDialog") ? null : "dialog not logged";
  }

  class Counting : CSharpCallback {
    public static int calls;
    public override void PerformVoidCallback() { ++calls; }
  }

  [MethodImpl(MethodImplOptions.NoInlining)]
  static void HandOverCallbacks(Core core) {
    core.SetCloseVelquorFromLayoutManagerCallback(new Counting());
    ConfigManager.SetVariableChangedCallback(new Counting());
  }

  // A callback the host kept no reference to, or disposed, stays the
  // engine's to call: the collector does not take it from under the engine.
  static string CheckCallbacksTheHostLetGo() {
    using (var core = new Core()) {
      HandOverCallbacks(core);
      Collect();
      core.CloseVelquorFromLayoutManager();
      ConfigManager.SetIntVariable("hostHostileCount", 3);
      ConfigManager.SetVariableChangedCallback(null);
      var disposed = new Counting();
      core.SetCloseVelquorFromLayoutManagerCallback(disposed);
      disposed.Dispose();
      Collect();
      core.CloseVelquorFromLayoutManager();
    }
    return Counting.calls == 3 ? null : "callbacks the host let go ran " + Counting.calls + " times";
  }

  // The engine would cut a text at a NUL character (another setting, another
  // file): such a text is refused before the call, naming the parameter;
  // other text, long or not ASCII, arrives whole.
  static string CheckTextArrivesWhole() {
    ConfigManager.SetStringVariable("hostHostileText", "kept");
    string[] parameters = {"input", "name", "value", "text", "path"};
    Action[] calls = {() => libVelquor.sha256("abc\0def"),
                      () => ConfigManager.SetStringVariable("hostHostileText\0Tail", "v"),
                      () => ConfigManager.SetStringVariable("hostHostileText", "cut\0here"),
                      () => libVelquor.WildCmp("a\0b", "*"),
                      () => NarrationFileWriter.ReadFileWorkingDir("/tmp/tour.vqn\0.txt")};
    for (int i = 0; i < calls.Length; ++i) {
      try {
        calls[i]();
        return "a text with a NUL taken as " + parameters[i];
      } catch (ArgumentException error) {
        if (error.ParamName != parameters[i] || !error.Message.Contains("NUL character"))
          return "NUL refusal: " + error.ParamName + " " + error.Message;
      }
    }
    if (ConfigManager.GetStringVariable("hostHostileText") != "kept") return "a refused text changed the setting";
    string[] texts = {"väärtus 値 🧠 Ω", new string('ж', 1 << 20), ""};
    foreach (string text in texts) {
      ConfigManager.SetStringVariable("hostHostileText", text);
      if (ConfigManager.GetStringVariable("hostHostileText") != text) return "text of " + text.Length + " changed";
    }
    // The engine hashes the UTF-8 bytes.
    if (libVelquor.sha256("é") != "4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c")
      return "non-ASCII text hashed as other bytes";
    return null;
  }

  // A list range whose start and count pass the end together is refused,
  // however near int.MaxValue the count; the list keeps its elements.
  static string CheckListRanges() {
    var numbers = new IntList(new int[] {1, 2, 3});
    Action[] calls = {() => numbers.GetRange(1, int.MaxValue), () => numbers.RemoveRange(1, int.MaxValue),
                      () => numbers.Reverse(2, int.MaxValue - 1)};
    foreach (Action call in calls) {
      string refusal = Refusal<ArgumentException>(call, "invalid range");
      if (refusal != null) return "a range past the end: " + refusal;
    }
    return string.Join(",", numbers) == "1,2,3" ? null : "a refused range changed the list";
  }

  // A null buffer given with a length is refused before the engine reads or
  // writes through it; one of no bytes is no bytes.
  static string CheckNullBuffers() {
    using (var handle = new FileHandle(new MemoryFileAppenable(), "memory")) {
      Action[] calls = {() => libVelquor.sha256(IntPtr.Zero, 5), () => libVelquor.Base64Encode(IntPtr.Zero, 3),
                        () => handle.Write(IntPtr.Zero, 4), () => handle.Read(IntPtr.Zero, 4),
                        () => handle.WriteCompressed(IntPtr.Zero, 4), () => new MemoryFile(IntPtr.Zero, 8),
                        () => new SHA256().final(IntPtr.Zero)};
      for (int i = 0; i < calls.Length; ++i) {
        string refusal = Refusal<ArgumentNullException>(calls[i], "a null buffer with a length");
        if (refusal != null) return "null buffer " + i + ": " + refusal;
      }
      if (handle.GetSize() != 0 || libVelquor.sha256(IntPtr.Zero, 0) != libVelquor.sha256(""))
        return "a buffer of no bytes";
    }
    return null;
  }

  // Each thread gets its own refusals: the binding's pending exception is
  // the calling thread's, whatever the others raise at the same time.
  static string CheckThreadsRefuseTheirOwn() {
    string failure = null;
    var threads = new Thread[4];
    for (int t = 0; t < threads.Length; ++t) {
      int which = t;
      threads[t] = new Thread(() => {
        var gone = new StringList();
        gone.Dispose();
        for (int i = 0; i < 200 && failure == null; ++i) {
          string refusal = which % 2 == 0
              ? Refusal<ArgumentNullException>(() => libVelquor.WildCmp(null, "*"), "null string")
              : Refusal<NullReferenceException>(() => gone.Add("x"), "was disposed");
          if (refusal == null && !libVelquor.WildCmp("axb", "a*b")) refusal = "a call after a refusal";
          if (refusal != null) failure = "thread " + which + ": " + refusal;
        }
      });
      threads[t].Start();
    }
    foreach (Thread thread in threads) thread.Join();
    return failure;
  }

  // Driver calls before the start and after the stop refuse with false;
  // Wait on the host's own thread stops the engine whole, so that the next
  // Initialize starts afresh.
  static string CheckDriverOrder(ExecutionDriver driver) {
    Func<bool>[] early = {driver.Update, driver.RequestUpdate, driver.Close, driver.BringForeground,
                          driver.BringBackground, () => driver.SetCloseToBackground(true)};
    foreach (Func<bool> call in early)
      if (call()) return "a call before the start answered true";
    if (!LogText().Contains("E: BringBackground: the engine did not start")) return "early call not logged";
    if (driver.Initialize() != 0 || driver.Initialize() != 1 || !driver.Update()) return "start";
    driver.Wait();
    if (driver.GetMode() != ExecutionDriver.Mode.NotInitialized || driver.GetApp().IsInitialised())
      return "Wait on the host's thread left the application running";
    libVelquor.ClearAppLog();
    if (driver.Initialize() != 0 || !driver.Update()) return "a start after Wait";
    if (LogText().Contains("already initialised")) return "the start after Wait reused the old application";
    return null;
  }

  // Slots, indices and numbers that are no such thing, on the presenter's
  // aids of a running engine; a script with no blank to wrap at is laid out
  // in moments.
  static string CheckPresenterArguments(ExecutionDriver driver) {
    Core core = driver.GetApp().GetCore();
    ConfettiManager confetti = core.GetConfettiManager();
    foreach (int slot in new[] {-1, 32, int.MaxValue, int.MinValue})
      if (confetti.IsFirstHandActive(slot) || confetti.IsSecondHandActive(slot)) return "hand of slot " + slot;
    ImageRender images = core.GetImageRender();
    foreach (int index in new[] {-1, 99, int.MaxValue, int.MinValue}) {
      images.SetTypeActive(index, true);
      images.HighlightImage(index);
    }
    Teleprompter teleprompter = core.GetTeleprompter();
    foreach (float speed in new[] {float.NaN, float.NegativeInfinity, float.PositiveInfinity}) {
      teleprompter.SetScrollSpeed(speed);
      if (float.IsNaN(teleprompter.GetScrollSpeed()) || float.IsInfinity(teleprompter.GetScrollSpeed()))
        return "scroll speed " + speed + " taken";
    }
    var watch = System.Diagnostics.Stopwatch.StartNew();
    teleprompter.UpdateLayout(new string('x', 20000));
    if (watch.ElapsedMilliseconds > 5000) return "an unbroken script took " + watch.ElapsedMilliseconds + " ms";
    if (!teleprompter.GetShownText().Contains("-<n>")) return "an unbroken script not cut into lines";
    teleprompter.ToggleScrolling();
    return driver.Update() ? null : "a frame after the hostile arguments";
  }

  static int Fail(string why) {
    Console.WriteLine("FAIL: " + why);
    Console.WriteLine(LogText());
    return 1;
  }

  public static int Main() {
    Func<string>[] windowless = {CheckProxiesWithoutObject, CheckServicesKeepTheirCore, CheckPartsOfADisposedOwner,
                                 CheckThrowingCallbacks,
                                 CheckCallbacksTheHostLetGo, CheckTextArrivesWhole, CheckListRanges,
                                 CheckNullBuffers, CheckThreadsRefuseTheirOwn};
    foreach (Func<string> check in windowless) {
      string failure = check();
      if (failure != null) return Fail(failure);
    }
    using (var driver = new ExecutionDriver()) {
      string failure = CheckDriverOrder(driver) ?? CheckPresenterArguments(driver);
      driver.Terminate();
      if (failure != null) return Fail(failure);
      if (driver.Update()) return Fail("a frame after the stop");
    }
    Console.WriteLine("C# host, hostile use: OK");
    return 0;
  }
}
