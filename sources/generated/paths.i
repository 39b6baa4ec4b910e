// Paths travel to and from the hosts as text. Before every interface that
// takes or returns a boost::filesystem::path.
#ifdef SWIGCSHARP
%apply const std::string& { const boost::filesystem::path& };
#endif

#ifdef SWIGPYTHON
%typemap(in, fragment="SWIG_AsPtr_std_string") const boost::filesystem::path& (boost::filesystem::path temp) {
  std::string* text = nullptr;
  const int res = SWIG_AsPtr_std_string($input, &text);
  if (!SWIG_IsOK(res) || !text) SWIG_exception_fail(SWIG_ArgError(res), "a path must be a str");
  temp = *text;
  if (SWIG_IsNewObj(res)) delete text;
  $1 = &temp;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING, fragment="SWIG_AsPtr_std_string")
    const boost::filesystem::path& {
  $1 = SWIG_CheckState(SWIG_AsPtr_std_string($input, nullptr));
}
%typemap(out, fragment="SWIG_From_std_string") const boost::filesystem::path& {
  $result = SWIG_From_std_string($1->string());
}
#endif
