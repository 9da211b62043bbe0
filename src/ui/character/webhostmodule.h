#pragma once

// The character's web view host comes from a module of its own (talvo-webcharacter.so, beside
// the program), loaded the first time a character is made. The web engine's libraries are the
// slowest part of a start, and nothing of them is needed for the first frame: the splash card
// shows before any of them loads.

#include "ui/character/characterpagehost.h"

#include <QFunctionPointer>
#include <QString>

#include <memory>

namespace talvo {

// A new web view host. When the module can't be loaded, a host that never loads anything:
// the character stays unready (its still mark shows) and the log says why.
std::unique_ptr<CharacterPageHost> makeWebCharacterHost();

// Before the application object is made. The web engine reads the format of a graphics context
// that every other one shares, and fails without one, though its views draw in software (see
// useSoftwareQuickRenderer below) and never use it. The application would make that context at once,
// loading OpenGL for nothing; this sets one aside that is never made.
void reserveSharedGraphicsContext();

// Before the application object is made. Nothing of ours draws through OpenGL, yet on X11 the
// web engine asks once whether OpenGL runs on threads, and the platform answers by making a
// context: that loads the software driver (its compiler, and a thread for each core) for the
// rest of the program's life, some 50 MB resident. Without the platform's OpenGL layer the
// answer is no and nothing loads. A layer the user names (QT_XCB_GL_INTEGRATION) stands.
void leaveOpenGLUnloaded();

// Once the application object is made: the programs Talvo starts (xdg-open and the browser or
// viewer it opens, the updater's restart, the check commands) start with the environment Talvo
// was given, and load their own OpenGL layer, while Talvo keeps going without one.
void keepOpenGLUnloadedToOurselves();

// Before the application object is made, and before any Qt Quick view (the web views draw
// through Qt Quick): Qt Quick takes its software renderer, which it reads once, at its first
// window. It paints each view into its window's backing store like any other widget, so a
// window holding web views flushes only the parts that changed. With the default renderer a
// view draws into a texture, and Qt then composes its whole window through OpenGL on every
// frame of any animation in it (a pulse, a sheen), in software on a desktop without a GPU.
void useSoftwareQuickRenderer();

// A program that links the web host in (the ui tests) hands over its maker instead of the
// module; before the first character is made.
using WebCharacterHostMaker = CharacterPageHost *(*)();
void useLinkedWebCharacterHost(WebCharacterHostMaker make);

// Another symbol of the web module, which is loaded the first time; none when it can't be, with `problem` saying why.
QFunctionPointer webModuleSymbol(const char *name, QString &problem);

} // namespace talvo
