.pragma library

// Reads every text a shown dialog draws against the ground it is drawn on: the fills under a
// text are found by walking up from it to the dialog (a Rectangle with a colour, or a
// control's background), translucent ones blended over what lies under them, the dialog's own
// background at the bottom over the black window. Disabled controls and texts at no opacity
// are left out, as they are not there to be read.

function isRectangle(node) {
    return node !== null && node !== undefined && node.color !== undefined
        && node.border !== undefined && node.radius !== undefined;
}

function shownFill(node) {
    if (!isRectangle(node) || !node.visible || node.opacity <= 0 || node.color.a <= 0)
        return null;
    return Qt.rgba(node.color.r, node.color.g, node.color.b, node.color.a * node.opacity);
}

function blend(top, under) {
    const a = top.a;
    return Qt.rgba(top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a),
                   top.b * a + under.b * (1 - a), 1);
}

// The opaque colour under `item`, and how much of the item's own opacity reaches the screen.
function groundOf(item, popup, windowColor) {
    const popupItem = popup.background ? popup.background.parent : popup.contentItem.parent;
    const layers = [];
    let opacity = 1;
    for (let node = item; node; node = node.parent) {
        opacity *= node.opacity;
        if (node !== item) {
            const own = shownFill(node);
            if (own)
                layers.push(own);
        }
        if (node.background !== undefined && node.background !== null && node.background !== item) {
            const under = shownFill(node.background);
            if (under)
                layers.push(under);
        }
        if (node === popupItem)
            break;
    }
    let ground = windowColor;
    for (let i = layers.length - 1; i >= 0; --i)
        ground = blend(layers[i], ground);
    return { color: ground, opacity: opacity };
}

function texts(root) {
    const found = [];
    const visit = (node) => {
        if (!node || !node.visible)
            return;
        if (typeof node.text === "string" && node.text.trim() !== "" && node.color !== undefined
                && node.font !== undefined && node.enabled !== false)
            found.push(node);
        for (let i = 0; i < node.children.length; ++i)
            visit(node.children[i]);
    };
    visit(root);
    return found;
}

// Every shown text of the opened `popup` whose contrast is below `least`, as readable lines;
// `checked` is filled with how many texts were read. `ratio` is the kit's contrast measure.
function unreadable(popup, ratio, windowColor, least, checked) {
    const popupItem = popup.background ? popup.background.parent : popup.contentItem.parent;
    const faults = [];
    let count = 0;
    for (const text of texts(popupItem)) {
        const ground = groundOf(text, popup, windowColor);
        if (ground.opacity <= 0.01)
            continue;
        ++count;
        const shown = Qt.rgba(text.color.r, text.color.g, text.color.b,
                              text.color.a * ground.opacity);
        const value = ratio(shown, ground.color);
        if (value < least)
            faults.push("\"" + text.text + "\" (" + (text.objectName || "unnamed") + ") "
                        + shown + " on " + ground.color + ": " + value.toFixed(2));
    }
    if (checked)
        checked.count = count;
    return faults;
}
