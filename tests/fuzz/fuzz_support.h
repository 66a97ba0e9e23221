#pragma once
// Shared by the fuzz targets: a private home and temporary folder for the
// whole process (set up before the settings store and the logger are first
// used), and input bytes written to a file that the readers open by path.

#include <cstddef>
#include <cstdint>
#include <string>

struct Mesh;
struct MvrScene;

namespace fuzzsupport {

// Every target gets LLVMFuzzerInitialize from here: it makes a private
// folder, points HOME and TMPDIR into it, creates the logger and the settings
// store there and silences the console, before the first input.

// The private folder of the process.
const std::string& WorkFolder();

// Writes the bytes to a file of that name in the private folder and returns
// its path (UTF-8). Aborts when the file cannot be written.
std::string WriteInput(const std::string& fileName, const std::uint8_t* data, std::size_t size);

// A ZIP archive (stored entries) holding one entry with the bytes.
std::string SingleEntryZip(const std::string& entryName, const std::string& bytes);

// Aborts with a message unless the mesh a loader accepted holds together:
// whole vertices and triangles, every index below the vertex count, normals
// and texture coordinates (where present) one per vertex, texture bytes as
// its size says.
void CheckMesh(const Mesh& mesh, const char* what);

// Aborts with a message unless every item of the scene a reader made is
// stored under its own non-empty uuid.
void CheckScene(const MvrScene& scene, const char* what);

// Aborts with a message naming `problem` (the target's own checks).
[[noreturn]] void Fail(const char* what, const std::string& problem);

}  // namespace fuzzsupport
