// The answer functions computed from propagated arrays, one line each: NAME is computed in
// engine/NAME.cpp (which defines its answer function, engine::answer_NAME) and shipped as the
// library varnholt_NAME. Every build reads this list (cmake/VarnholtAnswers.cmake,
// octave_package/Makefile) for the libraries and the engine's sources; the engine's table of
// answers (engine/answers.cpp) follows from it too.
VARNHOLT_ANSWER(taylor)
VARNHOLT_ANSWER(moments)
