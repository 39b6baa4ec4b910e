// A small C# host, compiled together with the generated binding the way the
// front end is: it registers a log sink through the binding, reads the
// build number, starts and stops an execution driver in Manual mode and on
// its own render thread, sets the field of view through the binding, switches
// the VR selector, hands a project to a Core of its own, answers the
// engine's file dialogs, asks on the prompt view, reads fields of records
// it no longer holds, reads and retargets a narration file, builds the
// exercise kinds from their JSON and reads an atom's label and colour from
// a project's structures, and walks a DICOM file's header.
using System;
using System.Runtime.InteropServices;
using System.Text;

public static class HostSmokeTest {
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate void LogSink(IntPtr format, IntPtr args);

  [DllImport("libc", CallingConvention = CallingConvention.Cdecl)]
  static extern int vsnprintf(byte[] buffer, UIntPtr size, IntPtr format, IntPtr args);

  [DllImport("libVelquor", CallingConvention = CallingConvention.Cdecl)]
  static extern int GetBuildNumber();

  static readonly StringBuilder log = new StringBuilder();
  static readonly LogSink sink = OnLog;  // kept alive while the engine holds it

  static void OnLog(IntPtr format, IntPtr args) {
    var buffer = new byte[4096];
    int length = vsnprintf(buffer, (UIntPtr)buffer.Length, format, args);
    if (length <= 0) return;
    // The engine logs from its own threads too (the async driver's frame loop).
    lock (log) log.Append(Encoding.UTF8.GetString(buffer, 0, Math.Min(length, buffer.Length - 1)));
  }

  static string LogText() {
    lock (log) return log.ToString();
  }

  // The front end answers the engine's file dialogs with an object of its own.
  class DialogHost : FileDialogHost {
    public string asked;
    public override NativeFileDialog ShowDialog(FileDialogRequest request) {
      asked = request.title + " " + request.filters[0].pattern;
      return new NativeFileDialog("/data/brain.json", true);
    }
  }

  static string CheckFileDialogs() {
    var host = new DialogHost();
    libVelquor.SetFileDialogHost(host);
    try {
      var result = new NativeFileDialog();
      libVelquor.ShowNativeFileDialog(result, "Project file (*.json)|*.json|", true);
      if (host.asked != "Save dialog *.json") return "dialog request: " + host.asked;
      if (!result.IsOk() || result.GetPath() != "/data/brain.json") return "dialog answer";
    } finally {
      libVelquor.SetFileDialogHost(null);
    }
    return null;
  }

  // A narration written and read at a path, inspected and retargeted, as a
  // front end's tools do without a scene.
  static string CheckNarrationWriters() {
    string folder = System.IO.Path.Combine(System.IO.Path.GetTempPath(), "velquor-host-" + Guid.NewGuid());
    System.IO.Directory.CreateDirectory(folder);
    try {
      var record = new NarrationFile();
      record.header.formatVersion = NarrationFileWriter.k_formatVersion;
      var recording = new FileHandle(new MemoryFileAppenable(), "");
      recording.WriteDouble(1.0);
      recording.WriteUInt(10);
      recording.WriteUInt(500);
      recording.WriteInt(2);
      recording.WriteString("ab");
      record.narration.recording = recording;
      string file = System.IO.Path.Combine(folder, "tour.vqn");
      NarrationFileWriter.WriteFileWorkingDir(record, file);
      NarrationFile back = NarrationFileWriter.ReadFileWorkingDir(file);
      StringSet projects = NarrationFileWriter.GetNarrationProjects(back.narration.recording);
      if (projects.Count != 1 || !projects.Contains("ab")) return "projects of a narration";
      NarrationFileWriter.SwapProjectReference(back, "abcd");
      if (back.projectNames.Count != 1 || back.projectNames[0] != "abcd") return "retargeted narration";
      try {
        NarrationFileWriter.ReadFileWorkingDir(System.IO.Path.Combine(folder, "missing.vqn"));
        return "a missing narration was read";
      } catch (ApplicationException error) {
        if (!error.Message.StartsWith("Cannot open ")) return "missing narration: " + error.Message;
      }
    } finally {
      System.IO.Directory.Delete(folder, true);
    }
    return null;
  }

  // Each exercise kind made by type, loaded from its JSON and written back
  // unchanged; the results record read and written field by field; null
  // arguments refused by the binding, as is a null text a function takes as
  // a character pointer.
  static string CheckExercises() {
    int[] types = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    string[] jsons = {
        "{\"version\": 1, \"events\": [{\"action\": \"open\"}]}",
        "{\"version\": 2, \"prompt\": \"Q\", \"type\": 1, \"options\": [\"a\", \"b\"], \"answer\": \"b\"}",
        "{\"version\": 1, \"prompt\": \"C\", \"buttons\": [0, 4]}",
        "{\"version\": 1, \"prompt\": \"P\"}",
        "{\"version\": 2, \"prompt\": \"S\", \"project\": \"Brain\", \"mesh\": \"cortex\"}",
        "{\"version\": 1, \"prompt\": \"T\", \"tool1\": \"CutplaneTool\", \"tool2\": \"\"}",
        "{\"version\": 2, \"labels\": [{\"label\": \"a\", \"pos\": {\"x\": 1, \"y\": 2, \"z\": 3}}]}",
        "{\"version\": 1, \"prompt\": \"V\"}",
        "{\"version\": 1, \"prompt\": \"S\", \"options\": [\"x\"]}"};
    for (int i = 0; i < types.Length; ++i) {
      IExercise exercise = libVelquor.CreateExercise(types[i]);
      if (exercise == null || !exercise.LoadFromJsonText(jsons[i])) return "kind " + types[i] + " from its JSON";
      IExercise again = libVelquor.CreateExercise(types[i]);
      if (!again.LoadFromJsonText(exercise.GetAsJsonText()) || again.GetAsJsonText() != exercise.GetAsJsonText())
        return "kind " + types[i] + " written back";
      if (again.GetExerciseType() != types[i]) return "kind " + types[i] + " type";
    }
    if (libVelquor.CreateExercise(9) != null) return "type 9 made";
    var results = new Results();
    if (results.explanation != "N/A" || results.possiblePoints != 1 || results.correctAnswer != "N/A")
      return "results defaults";
    results.earnedPoints = 3;
    results.selectedAnswer = "\"b\"";
    if (results.earnedPoints != 3 || results.selectedAnswer != "\"b\"") return "results fields";
    if (libVelquor.k_mutipleChoiceExerciseVersion != 2 || libVelquor.k_voiceExerciseVersion != 1 ||
        libVelquor.k_exerciseTypeNames.Count != 9 || libVelquor.k_exerciseTypeNames[5] != "Tool Selection")
      return "exercise globals";
    var prompt = new PromptExercise("Look");
    string[] refusals = {"null string", "Attempt to dereference null std::function< void () >",
                         "Attempt to dereference null std::shared_ptr< Toolchain >", "null string"};
    Action[] calls = {() => prompt.SetPrompt(null), () => prompt.SetCallback(null), () => prompt.SetToolchain(null),
                      () => libVelquor.WildCmp(null, "*")};
    for (int i = 0; i < calls.Length; ++i) {
      try {
        calls[i]();
        return "null argument taken: " + refusals[i];
      } catch (ArgumentNullException error) {
        if (!error.Message.Contains(refusals[i])) return "null argument: " + error.Message;
      }
    }
    return prompt.GetPrompt() == "Look" ? null : "a refused call changed the prompt";
  }

  // The DICOM header record a front end shows before an import: its fields
  // and orientation vectors, and the walk refusing a file that is not there.
  static string CheckDicomHeader() {
    var info = new DICOMFileInfo("/no/such/slice.dcm");
    if (info.m_strFileName != "/no/such/slice.dcm" || info.m_fScale != 1.0f || info.m_ivSize.z != 1)
      return "DICOM record defaults";
    Vec3 row = info.GetRowDirection(), column = info.GetColumnDirection();
    if (row.x != 1.0f || column.y != 1.0f) return "DICOM orientation";
    info.m_iSeries = 4;
    if (DICOMReader.GetDICOMFileInfo("/no/such/slice.dcm", info)) return "a missing DICOM file was walked";
    return info.m_iSeries == 0 ? null : "the walk kept an old series number";
  }

  static int Fail(string why) {
    Console.WriteLine("FAIL: " + why);
    Console.WriteLine(LogText());
    return 1;
  }

  // A handle takes its file from the proxy; buffers are pinned host arrays.
  static string CheckFiles() {
    using (var handle = new FileHandle(new MemoryFileAppenable(), "memory")) {
      if (!handle.WriteInt(-7) || !handle.WriteDouble(2.5)) return "typed writes";
      var block = new byte[1000];
      var pinned = GCHandle.Alloc(block, GCHandleType.Pinned);
      try {
        IntPtr address = pinned.AddrOfPinnedObject();
        if (!handle.WriteCompressed(address, (ulong)block.Length)) return "compressed write";
        if (handle.GetSize() >= 1000) return "block not compressed";
        handle.Seek(0);
        int i;
        double d;
        if (!handle.ReadInt(out i) || i != -7 || !handle.ReadDouble(out d) || d != 2.5)
          return "typed reads";
        block[0] = 1;
        if (!handle.ReadCompressed(address, (ulong)block.Length) || block[0] != 0)
          return "compressed read";
      } finally {
        pinned.Free();
      }
    }
    if (libVelquor.sha256("abc") != "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")
      return "sha256";
    if (!libVelquor.WildCmp("axxb", "a*b") || libVelquor.str2ip("10.0.0.1") != 0x0A000001)
      return "wildcards and addresses";
    if (libVelquor.k_hexcolors[1] != 0xff00ff00u || libVelquor.k_red[4] != 255 || libVelquor.k_blue.Count != 24)
      return "palette tables";
    return null;
  }

  // Reads an empty volume through a filter and a raster; null when all holds.
  static string CheckVoxels() {
    DataProvider empty = libVelquor.OpenEmptyReader(new IVec3(8, 4, 2), Channels.TwoChannels, DataType.UINT16);
    DataProvider inverted = libVelquor.Invert(empty);
    if (!inverted.Valid()) return "provider not valid";
    Raster block = inverted.ReadBlock(new IVec3(0, 0, 0), new IVec3(3, 2, 1), 0);
    if (block.GetDataType() != Raster.DataType.RG16 || block.GetSize().x != 3) return "block type or size";
    if (block.GetBytes()[0] != 255) return "inverted voxel";
    IReader reader = inverted.GetReader();
    if (reader.GetChannelsCount() != Channels.TwoChannels) return "reader through its shared pointer";
    var tiff = new TIFFReader();
    IReader asReader = tiff;
    if (asReader.HasSupportOfArbitraryReads()) return "TIFF reader upcast";
    var png = new PNGReader();
    png.OpenFiles(new StringList());
    IReader pngAsReader = png;
    if (pngAsReader.GetSize().z != 0 || png.GetFrameCount() != 1)
      return "PNG reader through its base";
    return CheckMicrometreText();
  }

  // An MRC map of 2 um voxels: readers state the micrometre with the code
  // page 1252 micro sign, which reached the host as a replacement character.
  static string CheckMicrometreText() {
    string path = System.IO.Path.Combine(System.IO.Path.GetTempPath(), "velquor-host-" + Guid.NewGuid() + ".mrc");
    var bytes = new byte[1025];
    foreach (int at in new[] {0, 4, 8, 28, 32, 36}) BitConverter.GetBytes(1).CopyTo(bytes, at);
    foreach (int at in new[] {40, 44, 48}) BitConverter.GetBytes(20000.0f).CopyTo(bytes, at);
    System.Text.Encoding.ASCII.GetBytes("MAP ").CopyTo(bytes, 208);
    bytes[212] = 0x44;
    bytes[213] = 0x41;
    System.IO.File.WriteAllBytes(path, bytes);
    try {
      string unit = libVelquor.OpenMRC(path).GetVoxelUnit();
      return unit == "\u03bcm" ? null : "micrometre unit text " + unit;
    } finally {
      System.IO.File.Delete(path);
    }
  }

  [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
  static PresentationFileHeader HeaderOfATemporaryRecord(out WeakReference record) {
    var temporary = new PresentationFile();
    temporary.header.description = "kept";
    record = new WeakReference(temporary);
    return temporary.header;
  }

  // A field's proxy points into its record: the collector keeps the record
  // while the field is used, and frees it afterwards.
  static string CheckFieldOwners() {
    WeakReference record;
    PresentationFileHeader header = HeaderOfATemporaryRecord(out record);
    for (int i = 0; i < 3; ++i) {
      GC.Collect();
      GC.WaitForPendingFinalizers();
    }
    if (!record.IsAlive) return "record collected under its field";
    if (header.description != "kept") return "field of a collected record";
    return null;
  }

  // The render thread initialises, the host sets the field of view while
  // frames run, and closing stops the thread.
  static string CheckAsyncDriver() {
    using (var driver = new ExecutionDriver()) {
      if (driver.RunAsync(false, false) != 0) return "RunAsync";
      if (driver.GetMode() != ExecutionDriver.Mode.Async) return "async mode";
      vqApplication app = driver.GetApp();
      if (app.GetCore() == null || app.GetCore().GetCamera() == null) return "core camera";
      app.SetFOV(1.0f, 1.0f, 1.0f, 1.0f);
      if (LogText().Contains("SetFOV needs")) return "field of view refused";
      driver.Close();
      driver.Wait();
      if (driver.GetMode() != ExecutionDriver.Mode.NotInitialized) return "driver not terminated";
    }
    return null;
  }

  // The host's own callback, reached through the binding's director.
  class CloseCallback : CSharpCallback {
    public int calls;
    public override void PerformVoidCallback() { ++calls; }
  }

  // A project handed to a Core belongs to it; the host proxy lets go. The
  // Core calls the host's close callback.
  static string CheckProjectSlots() {
    using (var core = new Core()) {
      var callback = new CloseCallback();
      core.SetCloseVelquorFromLayoutManagerCallback(callback);
      core.CloseVelquorFromLayoutManager();
      if (callback.calls != 1) return "host callback";
      var project = new VoxelProject();
      IntPtr handle = VoxelProject.getCPtr(project).Handle;
      core.SetProject(project);
      if (VoxelProject.getCPtr(core.GetCurrentProject()).Handle != handle) return "current project";
      project.Dispose();  // no longer the host's: must not free the Core's project
      core.CloseProjects();
      if (core.GetProject() != null) return "projects not closed";
    }
    return null;
  }

  // A project's structures answer an atom's label and colour; the host
  // fills the atom through its setters.
  static string CheckStructures() {
    using (var core = new Core())
    using (var project = new VoxelProject(core)) {
      PDBManager structures = project.GetPDBManager();
      if (structures == null || structures.HasPDBs()) return "structures of a new project";
      var atom = new PDBAtom();
      atom.SetName(" CA ");
      atom.SetResidueName("GLY");
      atom.SetChainId("D");
      atom.serial = 2;
      atom.residueSequence = 1;
      atom.element.red = 255;
      atom.element.green = 13;
      atom.element.blue = 13;
      if (PDBManager.GetAtomInfoText(atom) != "Atom:  CA \nSerial: 2\nResidue: GLY \nSequence: 1\nChain: D ")
        return "atom label: " + PDBManager.GetAtomInfoText(atom);
      IVec3 color = structures.GetAtomColor(atom);
      if (color.x != 255 || color.y != 13 || color.z != 13) return "atom colour";
    }
    return null;
  }

  // The application runs the request service and made its version checker
  // and usage reporter; nothing is asked of the network at start.
  static string CheckOnline(vqApplication app) {
    if (!Service.GetInstance().IsRunning()) return "request service not running";
    if (Service.GetInstance().GetConnectionCount() != 3) return "request workers";
    if (app.GetVersionChecker() == null || app.GetUsageReporter() == null) return "online clients";
    if (app.GetVersionChecker().IsUpdateAvailable() != 0) return "version checked at start";
    var settings = new ConnectionSettings();
    if (settings.m_timeout != 20 || settings.m_userAgent != "Velquor") return "connection defaults";
    // A request handle the host queues: without an address it fails on its
    // worker, asking nothing of the network.
    UrlResponse response = Service.GetInstance().AddRequest(Service.GetInstance().NewRequest());
    var waited = System.Diagnostics.Stopwatch.StartNew();
    while (response.GetState() != 0 && waited.ElapsedMilliseconds < 10000) System.Threading.Thread.Sleep(5);
    if (!response.IsIdle() || response.IsSucceeded() || response.GetString() != "") return "a request without an address";
    return null;
  }

  // The running application's Core made the classroom sync and the
  // dashboard's client; the tutorial loaded its steps and runs none.
  static string CheckClassroom(vqApplication app) {
    ClassroomFileSync sync = app.GetCore().GetClassroomFileSync();
    CloudXRConcierge concierge = app.GetCore().GetCloudXRConcierge();
    if (sync == null || concierge == null) return "classroom services";
    IntPair progress = sync.GetDownloadItemizedProgress();
    if (progress.first != 0 || progress.second != 0 || sync.IsSyncing()) return "classroom sync idle";
    if (concierge.GetHasJoinedClass() || concierge.GetHardwareClassCode() != "") return "no class joined";
    app.GetCore().GetVRSelector().SetReportToDashboard(true);
    if (!concierge.GetReportToDashboard()) return "report flag to the dashboard's client";
    app.GetCore().GetVRSelector().SetReportToDashboard(false);
    Tutorial tutorial = Tutorial.GetInstance();
    tutorial.NotifyEvent("TeleportPress");
    if (tutorial.IsActive() || tutorial.GetCurrentStepValue("GripButton")) return "tutorial idle";
    return null;
  }

  // The host switches the running application's selector; the frames
  // after each switch draw through its back end.
  static string CheckVRSelector(ExecutionDriver driver) {
    VRSelector selector = driver.GetApp().GetCore().GetVRSelector();
    if (selector == null) return "no VR selector";
    if (selector.GetCurrentState() != VRSelector.State.Desktop) return "selector not on the desktop";
    if (!selector.TrySetState(VRSelector.State.Anaglyph)) return "anaglyph refused";
    driver.Update();
    if (selector.GetCurrentState() != VRSelector.State.Anaglyph || selector.ShouldUseVirtualDisplay())
      return "anaglyph state";
    if (selector.TrySetState(VRSelector.State.Vive)) return "headset started without a runtime";
    if (selector.GetCurrentState() != VRSelector.State.SelectDevice || selector.GetMessage() != "No HMD detected" ||
        !selector.IsMessageWarning())
      return "headset fall-back";
    driver.Update();
    if (!selector.TrySetState(VRSelector.State.Desktop) || selector.GetMessage() != "") return "back to the desktop";
    driver.Update();
    return null;
  }

  // The host's receiver of the setter prompt's actions.
  class SetterReceiver : PromptActionCallback {
    public override void OnAction(GUIAction action) {}
  }

  // The prompt's tree as the host reads and changes it: elements by name,
  // the labels' texts, what shows, and no child past the last.
  static string CheckPromptTree(GUIElement root) {
    GUIElement message = root.FindChild("promptLabel");
    if (message == null || message.AsLabel() == null) return "prompt message label";
    if (message.AsLabel().GetText() != "Delete all?") return "prompt message: " + message.AsLabel().GetText();
    root.FindChild("promptTitle").AsLabel().SetText("Delete everything?");
    if (root.FindChild("promptTitle").AsLabel().GetText() != "Delete everything?") return "title not changed";
    if (root.FindChild("Option3Button").AsLabel() != null) return "a button taken for a label";
    if (!root.FindChild("Option3Button").IsVisible() || root.FindChild("Icon").IsVisible())
      return "prompt elements shown";
    if (root.FindChild("no such element") != null) return "missing element found";
    if (root.GetChildCount() == 0 || root.GetChild(0) == null || root.GetChild(root.GetChildCount()) != null)
      return "prompt children";
    return null;
  }

  // The engine's question dialog filled by the host: its texts reach the
  // prompt view, an answer without a function is refused, and the host
  // closes it again.
  static string CheckConfirmationPrompt(ExecutionDriver driver) {
    Core core = driver.GetApp().GetCore();
    ConfirmationPrompt prompt = core.GetConfirmationPrompt();
    var accept = new CloseCallback();
    var decline = new CloseCallback();
    prompt.SetTitleAndMessage("Are you sure you want to delete all tracking series?", "Delete Series?");
    prompt.SetAcceptText("Delete");
    prompt.SetDeclineText("Cancel");
    prompt.SetAcceptCallback(accept);
    prompt.SetDeclineCallback(decline);
    try {
      prompt.SetAlternativeCallback(null);
      return "null dialog answer taken";
    } catch (ArgumentNullException) {
    }
    prompt.Show();
    if (!prompt.IsShowing()) return "confirmation not shown";
    GUIElement root = core.GetMenuStateMachine().GetPromptRoot();
    if (root.FindChild("promptTitle").AsLabel().GetText() != "Delete Series?" ||
        root.FindChild("option2Label").AsLabel().GetText() != "Delete")
      return "confirmation texts";
    if (root.FindChild("Option3Button").IsVisible()) return "third button without its answer";
    prompt.SetIsShowing(false);
    prompt.Reset();
    GC.KeepAlive(accept);
    GC.KeepAlive(decline);
    if (prompt.IsShowing() || prompt.GetAcceptText() != "") return "confirmation not reset";
    VoicePrompt voice = core.GetVoicePrompt();
    voice.SetPromptText("Dictate new label:");
    // The prompt keeps its text word-wrapped to its page.
    string wrapped = voice.GetPromptText();
    if (wrapped.Replace("\n", " ").Trim() != "Dictate new label:" || voice.IsShowing())
      return "voice prompt: [" + wrapped + "]";
    try {
      voice.SetAcceptCallback(null);
      return "null voice answer taken";
    } catch (ArgumentNullException) {
    }
    return accept.calls + decline.calls == 0 ? null : "a dialog answer ran without a press";
  }

  // A settings change reaches the host's callback object after the value
  // is stored, until the host takes it away with null.
  static string CheckSettingsCallback() {
    var heard = new CloseCallback();
    ConfigManager.SetVariableChangedCallback(heard);
    ConfigManager.SetIntVariable("hostHeardCount", 3);
    ConfigManager.SetVariableChangedCallback(null);
    ConfigManager.SetIntVariable("hostHeardCount", 4);
    GC.KeepAlive(heard);
    if (heard.calls != 1) return "settings callback calls: " + heard.calls;
    return ConfigManager.GetIntVariable("hostHeardCount") == 4 ? null : "setting not stored";
  }

  // The host asks on the prompt view with its own callback objects; a
  // second question while one is open is refused, and a null text or
  // callback raises the argument-null exception.
  static string CheckPrompts(ExecutionDriver driver) {
    MenuStateMachine machine = driver.GetApp().GetCore().GetMenuStateMachine();
    var answer = new CloseCallback();
    if (!machine.ShowPrompt("Delete all?", "Delete", "Cancel", "Delete", "", answer, answer, answer))
      return "question refused";
    GUIElement root = machine.GetPromptRoot();
    if (root == null) return "no prompt tree";
    string tree = CheckPromptTree(root);
    if (tree != null) return tree;
    if (machine.ShowPrompt("Settings saved", 1.0f)) return "notice shown over the question";
    try {
      machine.ShowPrompt("m", "t", "a", "b", "c", answer, null, answer);
      return "null callback taken";
    } catch (ArgumentNullException) {
    }
    try {
      machine.ShowVoicePrompt(null, "Cancel", "Save", answer, answer);
      return "null text taken";
    } catch (ArgumentNullException) {
    }
    driver.GetApp().GetCore().GetVirtualDisplay().SetViewVisible(7, false);
    var receiver = new SetterReceiver();
    if (!machine.ShowSetterPrompt("Prompt.xml", answer, answer, receiver)) return "setter prompt refused";
    machine.UpdateSetterPromptLabels("promptTitle", "Hue 120");
    machine.UpdateSetterPromptParameter("Option1Button", new FloatList(new float[] {0.5f, 1.0f, 0.0f, 1.0f}), 3);
    driver.Update();
    GC.KeepAlive(receiver);
    return answer.calls == 0 ? null : "an answer ran without a press";
  }

  // Before any engine runs, a host reads the engine's default settings as
  // the application does, without a missing-setting warning.
  static string CheckHostDefaults() {
    if (ConfigManager.GetStringVariable("backendBaseUrl") != "https://api.velquor.example")
      return "backendBaseUrl: [" + ConfigManager.GetStringVariable("backendBaseUrl") + "]";
    if (!ConfigManager.GetStringVariable("swcTypes").StartsWith("0:undefined;1:soma")) return "swcTypes default";
    return LogText().Contains("Trying to get a variable") ? "settings warning: " + LogText() : null;
  }

  public static int Main() {
    // The library registered its GUI actors while it loaded.
    if (!AppLog.GetInstance().GetText().Contains("I: Registered GUI actor TransparentBackgroundButton class\n") ||
        !GUIActorRegistry.GetInstance().IsRegistered("SlidingButton"))
      return Fail("GUI actors not registered at load");
    libVelquor.LoggingFunc = new SWIGTYPE_p_f_p_q_const__char_va_list__void(
        Marshal.GetFunctionPointerForDelegate(sink), false);
    libVelquor.Log(1, "from C# 100%");
    if (!LogText().Contains("W: from C# 100%\n")) return Fail("log sink not reached");
    if (GetBuildNumber() != -1) return Fail("build number");
    string defaults = CheckHostDefaults();
    if (defaults != null) return Fail(defaults);

    using (var driver = new ExecutionDriver()) {
      if (driver.Initialize() != 0) return Fail("Initialize");
      if (driver.GetMode() != ExecutionDriver.Mode.Manual) return Fail("mode");
      driver.BringForeground();
      for (int i = 0; i < 3; ++i) driver.Update();
      if (!driver.IsRunningForeground()) return Fail("window not shown");
      if (driver.GetApp().GetDPIX() <= 0) return Fail("application density");
      string online = CheckOnline(driver.GetApp());
      if (online != null) return Fail(online);
      string classroom = CheckClassroom(driver.GetApp());
      if (classroom != null) return Fail(classroom);
      string selector = CheckVRSelector(driver);
      if (selector != null) return Fail(selector);
      string confirmation = CheckConfirmationPrompt(driver);
      if (confirmation != null) return Fail(confirmation);
      string prompts = CheckPrompts(driver);
      if (prompts != null) return Fail(prompts);
      string settings = CheckSettingsCallback();
      if (settings != null) return Fail(settings);
    }
    if (Service.GetInstance().IsRunning()) return Fail("request service left running");
    if (!LogText().Contains("I: Working directory: ")) return Fail("start-up not logged");
    string files = CheckFiles();
    if (files != null) return Fail(files);
    string async = CheckAsyncDriver();
    if (async != null) return Fail(async);
    string slots = CheckProjectSlots();
    if (slots != null) return Fail(slots);
    string structures = CheckStructures();
    if (structures != null) return Fail(structures);
    string voxels = CheckVoxels();
    if (voxels != null) return Fail(voxels);
    string dialogs = CheckFileDialogs();
    if (dialogs != null) return Fail(dialogs);
    string owners = CheckFieldOwners();
    if (owners != null) return Fail(owners);
    string narrations = CheckNarrationWriters();
    if (narrations != null) return Fail(narrations);
    string exercises = CheckExercises();
    if (exercises != null) return Fail(exercises);
    string dicom = CheckDicomHeader();
    if (dicom != null) return Fail(dicom);
    libVelquor.LoggingFunc = null;
    Console.WriteLine("C# host: OK");
    return 0;
  }
}
