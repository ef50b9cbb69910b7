// A small reader of the VRML 2 files the export writes, for tests: the header line, then for each
// Shape its diffuse colour, its points and its coordIndex faces. It knows only the nodes we
// write and reads numbers with std::from_chars, so a decimal comma or a stray token fails it.
// Also the closure check every exported surface must pass: each directed edge of a face appears
// once, and its reverse once (closed, consistently wound).
#pragma once

#include <array>
#include <cctype>
#include <charconv>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quarvel::testing {

struct VrmlReadShape
{
    std::array<double, 3> color = {-1, -1, -1};
    std::vector<std::array<double, 3>> points;
    std::vector<std::vector<long>> faces;
};

struct VrmlReadFile
{
    bool ok = false;
    std::string error;
    std::vector<VrmlReadShape> shapes;
};

inline VrmlReadFile ReadVrmlText(const std::string& text)
{
    VrmlReadFile file;
    const std::string header = "#VRML V2.0 utf8\n";
    if (text.compare(0, header.size(), header) != 0) {
        file.error = "no VRML 2 header";
        return file;
    }
    // Tokens: words, numbers, and the single characters { } [ ]; ',' is white space and '#'
    // starts a comment, as in VRML.
    std::vector<std::string> tokens;
    for (std::size_t i = header.size(); i < text.size();) {
        const char c = text[i];
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
        } else if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
            ++i;
        } else if (c == '{' || c == '}' || c == '[' || c == ']') {
            tokens.emplace_back(1, c);
            ++i;
        } else {
            std::size_t j = i;
            while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) &&
                   text[j] != ',' && text[j] != '{' && text[j] != '}' && text[j] != '[' &&
                   text[j] != ']' && text[j] != '#') {
                ++j;
            }
            tokens.push_back(text.substr(i, j - i));
            i = j;
        }
    }
    std::size_t at = 0;
    auto fail = [&](const std::string& why) {
        file.error = why + " at token " + std::to_string(at);
        return file;
    };
    auto number = [&](double& value) {
        if (at >= tokens.size()) {
            return false;
        }
        const std::string& t = tokens[at];
        const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
            return false;
        }
        ++at;
        return true;
    };
    auto expect = [&](const char* word) { return at < tokens.size() && tokens[at++] == word; };
    while (at < tokens.size()) {
        if (!expect("Shape") || !expect("{")) {
            return fail("expected Shape {");
        }
        VrmlReadShape shape;
        int depth = 1;
        while (depth > 0) {
            if (at >= tokens.size()) {
                return fail("unterminated Shape");
            }
            const std::string t = tokens[at++];
            if (t == "{") {
                ++depth;
            } else if (t == "}") {
                --depth;
            } else if (t == "diffuseColor") {
                for (double& c : shape.color) {
                    if (!number(c)) {
                        return fail("bad colour");
                    }
                }
            } else if (t == "point") {
                if (!expect("[")) {
                    return fail("expected [");
                }
                while (at < tokens.size() && tokens[at] != "]") {
                    std::array<double, 3> p;
                    for (double& x : p) {
                        if (!number(x)) {
                            return fail("bad point");
                        }
                    }
                    shape.points.push_back(p);
                }
                ++at;
            } else if (t == "coordIndex") {
                if (!expect("[")) {
                    return fail("expected [");
                }
                std::vector<long> face;
                while (at < tokens.size() && tokens[at] != "]") {
                    double v;
                    if (!number(v)) {
                        return fail("bad index");
                    }
                    if (v == -1) {
                        shape.faces.push_back(face);
                        face.clear();
                    } else if (v < 0 || v >= static_cast<double>(shape.points.size())) {
                        return fail("index out of range");
                    } else {
                        face.push_back(static_cast<long>(v));
                    }
                }
                if (!face.empty()) {
                    return fail("face without -1");
                }
                ++at;
            } else if (t != "appearance" && t != "Appearance" && t != "material" &&
                       t != "Material" && t != "geometry" && t != "IndexedFaceSet" &&
                       t != "solid" && t != "ccw" && t != "TRUE" && t != "coord" &&
                       t != "Coordinate") {
                return fail("unknown token " + t);
            }
        }
        file.shapes.push_back(std::move(shape));
    }
    file.ok = true;
    return file;
}

// Whether every directed edge of shape's faces is matched by exactly one reversed edge.
inline bool VrmlShapeIsClosed(const VrmlReadShape& shape)
{
    std::map<std::pair<long, long>, int> edges;
    for (const auto& face : shape.faces) {
        for (std::size_t i = 0; i < face.size(); ++i) {
            ++edges[{face[i], face[(i + 1) % face.size()]}];
        }
    }
    for (const auto& [edge, count] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        if (count != 1 || back == edges.end() || back->second != 1) {
            return false;
        }
    }
    return !edges.empty();
}

}  // namespace quarvel::testing
