/*
 * Encodes an object's shapes as a byte blob and decodes them, finds the first coordinate that is
 * not finite, and computes a bounding box. The blob holds a uint32 shape count; each shape then
 * has an int64 style key and a uint32 command count, and each command a type byte, X and Y doubles
 * for point commands, and a convexity double for arc commands. EncodedSize counts exactly what
 * EncodeShapes writes, so TWriter never grows, and DecodeShapes checks each count against the
 * bytes left. ShapesBounds follows each shape's start and current point, widening TBoxBuilder by
 * points and arc extremes.
 */
#include "Host/Store/StoredGeometry.h"

#include "Platform/Exceptions.h"
#include "TmLib/Geomet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

namespace {

// Writes into a buffer sized beforehand: a blob is written once, without
// regrowing.
class TWriter {
public:
    explicit TWriter(std::size_t size) : FBytes(size) {}

    // No bounds check: the buffer size from EncodedSize must match every Put.
    template <class T>
    void Put(T value) {
        std::memcpy(FBytes.data() + FPosition, &value, sizeof value);
        FPosition += sizeof value;
    }
    std::vector<std::uint8_t> Take() { return std::move(FBytes); }

private:
    std::vector<std::uint8_t> FBytes;
    std::size_t FPosition = 0;
};

class TReader {
public:
    TReader(const std::uint8_t* bytes, std::size_t size) : FBytes(bytes), FSize(size) {}

    template <class T>
    T Get() {
        // Subtracting, instead of adding to FPosition, cannot overflow; FPosition only moves after
        // this check, so it never passes FSize.
        if (FSize - FPosition < sizeof(T)) throw Exception("записанная геометрия обрывается");
        T value;
        std::memcpy(&value, FBytes + FPosition, sizeof value);
        FPosition += sizeof value;
        return value;
    }
    std::size_t Left() const { return FSize - FPosition; }

private:
    const std::uint8_t* FBytes;
    std::size_t FSize;
    std::size_t FPosition = 0;
};

bool HasPoint(TStoredCommandType type) {
    return type == TStoredCommandType::scMoveTo || type == TStoredCommandType::scLineTo ||
           type == TStoredCommandType::scArcTo;
}

bool HasConvexity(TStoredCommandType type) {
    return type == TStoredCommandType::scArcTo || type == TStoredCommandType::scCloseByArc;
}

std::size_t CommandSize(const TStoredCommand& command) {
    // MoveTo and LineTo take 17 bytes, ArcTo 25, CloseByArc 9, CloseByLine 1.
    return 1 + (HasPoint(command.Type) ? 16 : 0) + (HasConvexity(command.Type) ? 8 : 0);
}

std::size_t EncodedSize(const TStoredShapes& shapes) {
    // 4 bytes for the shape count; each shape adds 8 for its style key and 4 for its command
    // count.
    std::size_t size = 4;
    for (const TStoredShape& shape : shapes) {
        size += 12;
        for (const TStoredCommand& command : shape.Commands)
            size += CommandSize(command);
    }
    return size;
}

void PutCommand(TWriter& out, const TStoredCommand& command) {
    // Fields go in the order GetCommand reads them.
    out.Put(static_cast<std::uint8_t>(command.Type));
    if (HasPoint(command.Type)) {
        out.Put(command.X);
        out.Put(command.Y);
    }
    if (HasConvexity(command.Type)) out.Put(command.Convexity);
}

TStoredCommand GetCommand(TReader& in) {
    TStoredCommand command;
    // Checked before the cast, so an unknown byte never becomes a command type.
    const int type = in.Get<std::uint8_t>();
    if (!IsValidCommandType(type)) throw Exception("в записанной геометрии неизвестная команда");
    command.Type = static_cast<TStoredCommandType>(type);
    if (HasPoint(command.Type)) {
        command.X = in.Get<double>();
        command.Y = in.Get<double>();
    }
    if (HasConvexity(command.Type)) command.Convexity = in.Get<double>();
    return command;
}

struct TBoxBuilder {
    // Stays empty until the first point, so shapes with no points have no box.
    std::optional<TBounds> Box;

    void Add(double x, double y) {
        if (!Box) {
            Box = TBounds{x, y, x, y};
            return;
        }
        Box->X1 = std::min(Box->X1, x);
        Box->Y1 = std::min(Box->Y1, y);
        Box->X2 = std::max(Box->X2, x);
        Box->Y2 = std::max(Box->Y2, y);
    }

    // The box of an arc: its end point, and each point where the circle is
    // extreme in x or y that the sweep passes.
    void AddArc(double x1, double y1, double x2, double y2, double c) {
        // The start point is already in the box from the command before. When GetArcGeometry
        // returns false, only the end point widens the box.
        Add(x2, y2);
        TArcGeometry arc;
        if (!GetArcGeometry(TDPoint(x1, y1), TDPoint(x2, y2), c, arc)) return;
        using std::numbers::pi;
        for (int quarter = 0; quarter < 4; ++quarter) {
            // At 0, π/2, π and 3π/2 the circle reaches its largest x, largest y, smallest x and
            // smallest y.
            const double angle = quarter * pi / 2;
            // The angle from the start to this extreme, in the sweep's direction and in [0, 2π).
            // With a start of 0 and a sweep of π/2, the extremes at 0 and π/2 are added; π and
            // 3π/2 (along π and 3π/2) are not.
            const double travelled = std::remainder(
                arc.Sweep > 0 ? angle - arc.StartAngle : arc.StartAngle - angle, 2 * pi);
            const double along = travelled < 0 ? travelled + 2 * pi : travelled;
            if (along <= std::fabs(arc.Sweep))
                Add(arc.Center.x + arc.Radius * std::cos(angle),
                    arc.Center.y + arc.Radius * std::sin(angle));
        }
    }
};

} // namespace

bool IsValidCommandType(int type) {
    // The five command types are numbered 1 to 5.
    return type >= 1 && type <= 5;
}

std::vector<std::uint8_t> EncodeShapes(const TStoredShapes& shapes) {
    TWriter out(EncodedSize(shapes));
    out.Put(static_cast<std::uint32_t>(shapes.size()));
    for (const TStoredShape& shape : shapes) {
        out.Put(static_cast<std::int64_t>(shape.StyleKey));
        out.Put(static_cast<std::uint32_t>(shape.Commands.size()));
        for (const TStoredCommand& command : shape.Commands)
            PutCommand(out, command);
    }
    return out.Take();
}

TStoredShapes DecodeShapes(const std::uint8_t* bytes, std::size_t size) {
    // Each shape takes at least 12 bytes and each command at least one, so a
    // count larger than the bytes left is damage, never an allocation size.
    TReader in(bytes, size);
    const std::uint32_t shapeCount = in.Get<std::uint32_t>();
    // With 100 bytes left, at most 8 shapes can fit, so a damaged count fails here and never sizes
    // an allocation.
    if (shapeCount > in.Left() / 12) throw Exception("записанная геометрия повреждена");
    TStoredShapes shapes(shapeCount);
    for (TStoredShape& shape : shapes) {
        shape.StyleKey = in.Get<std::int64_t>();
        const std::uint32_t commandCount = in.Get<std::uint32_t>();
        // Each command takes at least one byte.
        if (commandCount > in.Left()) throw Exception("записанная геометрия повреждена");
        shape.Commands.reserve(commandCount);
        for (std::uint32_t i = 0; i < commandCount; ++i)
            shape.Commands.push_back(GetCommand(in));
    }
    // Trailing bytes are damage too: the blob must be exactly what EncodeShapes writes.
    if (in.Left() != 0) throw Exception("записанная геометрия повреждена");
    return shapes;
}

std::optional<std::string> FirstNonFinite(const TStoredShapes& shapes) {
    // Checks X, Y and then convexity of each command, in order; the message counts shapes and
    // commands from 1.
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        const std::vector<TStoredCommand>& commands = shapes[s].Commands;
        for (std::size_t c = 0; c < commands.size(); ++c) {
            const TStoredCommand& command = commands[c];
            const auto where = [&](const char* name, double value) {
                return "фигура " + std::to_string(s + 1) + ", команда " + std::to_string(c + 1) +
                       ": " + name + " = " + std::to_string(value);
            };
            if (HasPoint(command.Type) && !std::isfinite(command.X)) return where("X", command.X);
            if (HasPoint(command.Type) && !std::isfinite(command.Y)) return where("Y", command.Y);
            if (HasConvexity(command.Type) && !std::isfinite(command.Convexity))
                return where("выпуклость", command.Convexity);
        }
    }
    return std::nullopt;
}

std::optional<TBounds> ShapesBounds(const TStoredShapes& shapes) {
    TBoxBuilder box;
    for (const TStoredShape& shape : shapes) {
        // Reset for each shape; a shape that does not begin with MoveTo starts from (0, 0).
        double startX = 0, startY = 0, lastX = 0, lastY = 0;
        for (const TStoredCommand& c : shape.Commands) {
            switch (c.Type) {
            case TStoredCommandType::scMoveTo:
                startX = c.X;
                startY = c.Y;
                box.Add(c.X, c.Y);
                break;
            case TStoredCommandType::scLineTo:
                box.Add(c.X, c.Y);
                break;
            case TStoredCommandType::scArcTo:
                box.AddArc(lastX, lastY, c.X, c.Y, c.Convexity);
                break;
            case TStoredCommandType::scCloseByLine:
                // A closing line goes back to the start point, which is already in the box.
                break;
            case TStoredCommandType::scCloseByArc:
                box.AddArc(lastX, lastY, startX, startY, c.Convexity);
                break;
            }
            if (HasPoint(c.Type)) {
                lastX = c.X;
                lastY = c.Y;
            } else {
                // After a close, the current point is the shape's start, so a following arc begins
                // there.
                lastX = startX;
                lastY = startY;
            }
        }
    }
    return box.Box;
}

TBounds Union(const std::optional<TBounds>& a, const TBounds& b) {
    // With no box so far, the result is b alone.
    if (!a) return b;
    return {std::min(a->X1, b.X1), std::min(a->Y1, b.Y1), std::max(a->X2, b.X2),
            std::max(a->Y2, b.Y2)};
}
