#pragma once
// The list of windows the renderer draws. One line per window, in Ventanas.cpp:
//   ZEL_RENDER(FormAvisos_pregunta, [] { return TFormAvisos::Crear(...); });
// The factory returns the window built and laid out, not shown; the renderer
// shows it offscreen and saves <build>/render/<name>.png.

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace zel::render {

using Factory = std::function<std::unique_ptr<QWidget>()>;

struct Entry {
    const char* name;
    Factory make;
};

std::vector<Entry>& entries();

struct Registrar {
    Registrar(const char* name, Factory make) { entries().push_back({name, std::move(make)}); }
};

} // namespace zel::render

#define ZEL_RENDER(name, ...) static const zel::render::Registrar zelRender_##name(#name, __VA_ARGS__)
