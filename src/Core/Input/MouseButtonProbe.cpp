/*
 * Finds out whether a physical mouse has side buttons by listing XInput 2 pointers and applying a
 * rule to the list. The no-argument HasSideButtons joins the two steps, while the rule itself
 * needs no X server and can be run on made-up pointers.
 */
#include "Core/Input/MouseButtonProbe.h"

#include <QStringList>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace Lexiwand::Core::Input {

namespace {

bool IsSideLabel(const QString& label) {
    static const QStringList side{QStringLiteral("Button Side"), QStringLiteral("Button Extra"),
                                  QStringLiteral("Button Forward"), QStringLiteral("Button Back")};
    return side.contains(label);
}

}  // namespace

// One matching pointer is enough. A label match decides at once; the count matters only for a
// pointer whose labels are all empty. Without labels, 9 buttons give true and 7 give false; with
// labels but no side label, even 10 buttons give false.
bool MouseButtonProbe::HasSideButtons(const std::vector<Pointer>& pointers) {
    for (const Pointer& pointer : pointers) {
        if (pointer.IsXTest) continue;
        bool labelled = false;
        for (const QString& label : pointer.Labels) {
            if (IsSideLabel(label)) return true;
            labelled = labelled || !label.isEmpty();
        }
        if (!labelled && pointer.ButtonCount > 7) return true;
    }
    return false;
}

std::vector<MouseButtonProbe::Pointer> MouseButtonProbe::ListPointers() {
    std::vector<Pointer> pointers;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return pointers;
    int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
    // The version call takes the wanted version (2.0) in major and minor, and has to come before
    // the other XInput 2 requests.
    if (XQueryExtension(display, "XInputExtension", &opcode, &event, &error) && XIQueryVersion(display, &major, &minor) == Success) {
        int count = 0;
        XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
        for (int i = 0; devices && i < count; ++i) {
            const XIDeviceInfo& device = devices[i];
            if (device.use != XISlavePointer && device.use != XIFloatingSlave) continue;
            Pointer pointer;
            pointer.Name = QString::fromUtf8(device.name);
            pointer.IsXTest = pointer.Name.contains(QStringLiteral("XTEST"));
            for (int c = 0; c < device.num_classes; ++c) {
                if (device.classes[c]->type != XIButtonClass) continue;
                const auto* buttons = reinterpret_cast<const XIButtonClassInfo*>(device.classes[c]);
                pointer.ButtonCount = buttons->num_buttons;
                for (int b = 0; b < buttons->num_buttons; ++b) {
                    QString name;
                    // Atom 0 means no label. Asking for its name would raise an X error, which
                    // ends the process under Xlib's default handler. An empty name is stored
                    // instead, so Labels keeps one entry per button.
                    if (buttons->labels[b] != 0) {
                        if (char* atom = XGetAtomName(display, buttons->labels[b])) {
                            name = QString::fromLatin1(atom);
                            XFree(atom);
                        }
                    }
                    pointer.Labels.push_back(name);
                }
            }
            if (pointer.ButtonCount > 0) pointers.push_back(std::move(pointer));
        }
        if (devices) XIFreeDeviceInfo(devices);
    }
    XCloseDisplay(display);
    return pointers;
}

bool MouseButtonProbe::HasSideButtons() {
    return HasSideButtons(ListPointers());
}

}  // namespace Lexiwand::Core::Input
