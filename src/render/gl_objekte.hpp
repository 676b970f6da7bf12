#pragma once
// Move-only owners of OpenGL object names. Nothing else in the program calls
// glGen*/glDelete* (or glCreate*/glDelete* for shaders and programs): an
// object is made by constructing its owner and freed when the owner goes.
//
// An owner keeps the function table it was made with and deletes through it,
// so it must die while a context of the same share group is current. Vertex
// arrays and framebuffers are not shared between contexts: they belong to the
// context that was current when they were made.
#include <QOpenGLFunctions_3_3_Core>

#include <utility>

namespace kavoskop {

using GlFunktionen = QOpenGLFunctions_3_3_Core;

namespace gl_art {
struct Textur {
    static GLuint neu(GlFunktionen& f) { GLuint n = 0; f.glGenTextures(1, &n); return n; }
    static void weg(GlFunktionen& f, GLuint n) { f.glDeleteTextures(1, &n); }
};
struct Puffer {
    static GLuint neu(GlFunktionen& f) { GLuint n = 0; f.glGenBuffers(1, &n); return n; }
    static void weg(GlFunktionen& f, GLuint n) { f.glDeleteBuffers(1, &n); }
};
struct VertexArray {
    static GLuint neu(GlFunktionen& f) { GLuint n = 0; f.glGenVertexArrays(1, &n); return n; }
    static void weg(GlFunktionen& f, GLuint n) { f.glDeleteVertexArrays(1, &n); }
};
struct Framebuffer {
    static GLuint neu(GlFunktionen& f) { GLuint n = 0; f.glGenFramebuffers(1, &n); return n; }
    static void weg(GlFunktionen& f, GLuint n) { f.glDeleteFramebuffers(1, &n); }
};
struct Renderbuffer {
    static GLuint neu(GlFunktionen& f) { GLuint n = 0; f.glGenRenderbuffers(1, &n); return n; }
    static void weg(GlFunktionen& f, GLuint n) { f.glDeleteRenderbuffers(1, &n); }
};
struct Sampler {
    static GLuint neu(GlFunktionen& f) { GLuint n = 0; f.glGenSamplers(1, &n); return n; }
    static void weg(GlFunktionen& f, GLuint n) { f.glDeleteSamplers(1, &n); }
};
struct Shader {
    static GLuint neu(GlFunktionen& f, GLenum typ) { return f.glCreateShader(typ); }
    static void weg(GlFunktionen& f, GLuint n) { f.glDeleteShader(n); }
};
struct Programm {
    static GLuint neu(GlFunktionen& f) { return f.glCreateProgram(); }
    static void weg(GlFunktionen& f, GLuint n) { f.glDeleteProgram(n); }
};
}  // namespace gl_art

template <class Art>
class GlObjekt {
public:
    GlObjekt() = default;
    // Makes a new object in the current context; extra arguments go to its
    // creation (the stage of a shader).
    template <class... A>
    explicit GlObjekt(GlFunktionen& f, A... a) : f_(&f), name_(Art::neu(f, a...)) {}

    GlObjekt(GlObjekt&& o) noexcept
        : f_(std::exchange(o.f_, nullptr)), name_(std::exchange(o.name_, 0)) {}
    GlObjekt& operator=(GlObjekt&& o) noexcept {
        if (this != &o) {
            frei();
            f_ = std::exchange(o.f_, nullptr);
            name_ = std::exchange(o.name_, 0);
        }
        return *this;
    }
    GlObjekt(const GlObjekt&) = delete;
    GlObjekt& operator=(const GlObjekt&) = delete;
    ~GlObjekt() { frei(); }

    GLuint name() const noexcept { return name_; }
    explicit operator bool() const noexcept { return name_ != 0; }
    void zuruecksetzen() noexcept { frei(); }

private:
    void frei() noexcept {
        if (name_ != 0 && f_ != nullptr) Art::weg(*f_, name_);
        name_ = 0;
        f_ = nullptr;
    }

    GlFunktionen* f_ = nullptr;
    GLuint name_ = 0;
};

using GlTextur = GlObjekt<gl_art::Textur>;
using GlPuffer = GlObjekt<gl_art::Puffer>;
using GlVertexArray = GlObjekt<gl_art::VertexArray>;
using GlFramebuffer = GlObjekt<gl_art::Framebuffer>;
using GlRenderbuffer = GlObjekt<gl_art::Renderbuffer>;
using GlSampler = GlObjekt<gl_art::Sampler>;
using GlShader = GlObjekt<gl_art::Shader>;
using GlProgramm = GlObjekt<gl_art::Programm>;

}  // namespace kavoskop
