// brimlow-icon: draws the program's icon from its own look, a few code page 437 cells in the
// palette colours of the list window, through the same console pieces the program draws with
// (TextScreen, Palette, the built-in 8x16 font, Compositor).
//
// Usage: brimlow-icon png SIZE FILE    a SIZE x SIZE PNG (48: 6 x 3 cells; 128: 8 x 4 cells,
//                                      each pixel drawn 2 x 2)
//        brimlow-icon svg FILE         the 8 x 4 cells as an SVG of one square per lit pixel run
// Exit status 0, or 2 with a message for a bad command or a file that cannot be written.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "console/compositor.h"
#include "console/font.h"
#include "console/palette.h"
#include "console/text_screen.h"

namespace {

// Palette indices as the list window uses them.
constexpr int64_t kBlack = 0, kCyan = 3, kLightBlue = 9;

struct Row {
    std::string text;
    int64_t fg, bg;
};

// The icon: list lines in cyan on black, the inverse cursor line, the status row in light blue.
// The size column of the list is a field of full stops; byte 254 (octal 376) is a small square.
std::vector<Row> design(int64_t columns) {
    if (columns == 6)
        return {{"\376DIR..", kCyan, kBlack},
                {"\376FILE.", kBlack, kCyan},
                {"[DONE]", kLightBlue, kBlack}};
    return {{"\376DIR....", kCyan, kBlack},
            {"\376FILE...", kBlack, kCyan},
            {"\376FILE...", kCyan, kBlack},
            {"[Status]", kLightBlue, kBlack}};
}

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
};

// The cells drawn by the compositor, each pixel repeated `scale` times in both directions.
Image draw(int64_t columns, int scale) {
    const std::vector<Row> rows = design(columns);
    console::TextScreen screen(columns, static_cast<int64_t>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        screen.locate(static_cast<int64_t>(r) + 1, 1);
        screen.set_colors(rows[r].fg, rows[r].bg);
        screen.print(rows[r].text, false);
    }
    console::Compositor compositor;
    compositor.compose(screen, console::Palette(), console::Font::builtin());
    Image image;
    image.width = compositor.width() * scale;
    image.height = compositor.height() * scale;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels[static_cast<size_t>(y) * image.width + x] =
                compositor
                    .pixels()[static_cast<size_t>(y / scale) * compositor.width() + x / scale];
    return image;
}

bool write_png(const Image& image, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> line(static_cast<size_t>(image.width) * 3);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
            line[size_t(x) * 3] = static_cast<png_byte>(p >> 16);
            line[size_t(x) * 3 + 1] = static_cast<png_byte>(p >> 8);
            line[size_t(x) * 3 + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, line.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

std::string hex_colour(uint32_t p) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", p & 0xFFFFFF);
    return text;
}

// One rectangle per run of equal pixels in a pixel row: exact at every size, no text or fonts
// needed by whoever draws it.
bool write_svg(const Image& image, const std::string& path) {
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << image.width << "\" height=\""
        << image.height << "\" viewBox=\"0 0 " << image.width << ' ' << image.height
        << "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < image.height; ++y) {
        const uint32_t* row = &image.pixels[static_cast<size_t>(y) * image.width];
        for (int x = 0; x < image.width;) {
            int end = x + 1;
            while (end < image.width && row[end] == row[x]) ++end;
            out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x
                << "\" height=\"1\" fill=\"" << hex_colour(row[x]) << "\"/>\n";
            x = end;
        }
    }
    out << "</svg>\n";
    out.close();
    return static_cast<bool>(out);
}

int usage() {
    std::fprintf(stderr, "usage: brimlow-icon png 48|128 FILE | brimlow-icon svg FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    bool ok = false;
    std::string path;
    if (args.size() == 3 && args[0] == "png" && (args[1] == "48" || args[1] == "128")) {
        path = args[2];
        ok = args[1] == "48" ? write_png(draw(6, 1), path) : write_png(draw(8, 2), path);
    } else if (args.size() == 2 && args[0] == "svg") {
        path = args[1];
        ok = write_svg(draw(8, 1), path);
    } else {
        return usage();
    }
    if (!ok) {
        std::fprintf(stderr, "brimlow-icon: cannot write %s\n", path.c_str());
        return 2;
    }
    return 0;
}
