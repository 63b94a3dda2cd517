#!/usr/bin/env python3
"""Writes the flat SVG icons of the library page into resources/ (run from the repository root).

Each icon is drawn at the size its control shows it, so it stays sharp without scaling."""

import os
import sys

MINT = "#6EFFC0"
WHITE = "#FFFFFF"
GREY = "#AAB4C6"
NAVY = "#263755"
RED = "#FF6B6B"


def svg(size, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {size} {size}" fill="none">\n{body}\n</svg>\n')


def stroke(colour, width=1.5):
    return f'stroke="{colour}" stroke-width="{width}" stroke-linecap="round" stroke-linejoin="round"'


ICONS = {
    # Top bar and screens header.
    "Editor/Resources/Editor/view.svg": svg(16, f'''<path d="M1.5 8C3.2 4.8 5.4 3.2 8 3.2S12.8 4.8 14.5 8C12.8 11.2 10.6 12.8 8 12.8S3.2 11.2 1.5 8Z" {stroke(MINT)}/>
<circle cx="8" cy="8" r="2.2" fill="{MINT}"/>'''),
    "Editor/Resources/Editor/publish_icon_normal.svg": svg(16, f'''<path d="M8 11V2.5M4.5 6L8 2.5L11.5 6" {stroke(NAVY, 1.8)}/>
<path d="M2.5 10.5V13.5H13.5V10.5" {stroke(NAVY, 1.8)}/>'''),
    "Editor/Resources/Editor/combobox_down_arrow.svg": svg(12, f'<path d="M2.5 4.5L6 8L9.5 4.5" {stroke(WHITE, 1.6)}/>'),
    "Editor/Resources/Editor/settings.svg": svg(24, f'''<circle cx="12" cy="12" r="3" {stroke(MINT, 1.8)}/>
<path d="M12 3.5V6M12 18V20.5M3.5 12H6M18 12H20.5M6 6L7.8 7.8M16.2 16.2L18 18M6 18L7.8 16.2M16.2 7.8L18 6" {stroke(MINT, 1.8)}/>'''),
    "MainWindow/Resources/help.svg": svg(16, f'''<circle cx="8" cy="8" r="6.5" {stroke(MINT, 1.4)}/>
<path d="M6.2 6.2C6.2 5.2 7 4.5 8 4.5S9.8 5.2 9.8 6.1C9.8 7.4 8 7.5 8 9" {stroke(MINT, 1.4)}/>
<circle cx="8" cy="11.3" r="0.9" fill="{MINT}"/>'''),
    "OnlineFiles/Resources/OnlineFiles/assets/icons/close.svg": svg(32, f'<path d="M10 10L22 22M22 10L10 22" {stroke(WHITE, 2.2)}/>'),
    # Library list and rows.
    "LibrayEditor/Resources/Library/down_indicator.svg": svg(12, f'<path d="M2.5 4.5L6 8L9.5 4.5" {stroke(NAVY, 1.8)}/>'),
    "LibrayEditor/Resources/Library/screen_icon.svg": svg(16, f'''<rect x="1.5" y="2.5" width="13" height="9" rx="1.5" {stroke(MINT, 1.4)}/>
<path d="M5.5 14H10.5M8 11.5V14" {stroke(MINT, 1.4)}/>'''),
    "LibrayEditor/Resources/Library/search.svg": svg(16, f'''<circle cx="7" cy="7" r="4.5" {stroke(NAVY, 1.6)}/>
<path d="M10.5 10.5L14 14" {stroke(NAVY, 1.6)}/>'''),
    "LibrayEditor/Resources/Library/search_clear.svg": svg(16, f'''<circle cx="8" cy="8" r="6.5" fill="{NAVY}"/>
<path d="M5.5 5.5L10.5 10.5M10.5 5.5L5.5 10.5" {stroke(WHITE, 1.5)}/>'''),
    "LibrayEditor/Resources/Library/add_group.svg": svg(16, f'''<path d="M1.5 4.5V12.5H14.5V5.5H7.5L6 3.5H1.5V4.5Z" {stroke(WHITE, 1.3)}/>
<path d="M8 7.2V11M6.1 9.1H9.9" {stroke(MINT, 1.3)}/>'''),
    "LibrayEditor/Resources/Library/publish_group.svg": svg(16, f'''<path d="M8 10.5V2.5M5 5.5L8 2.5L11 5.5" {stroke(WHITE, 1.4)}/>
<path d="M2.5 10V13.5H13.5V10" {stroke(WHITE, 1.4)}/>'''),
    "LibrayEditor/Resources/Library/duplicate_group.svg": svg(16, f'''<rect x="5" y="5" width="9" height="9" rx="1.5" {stroke(WHITE, 1.3)}/>
<path d="M11 3V2.5C11 2 10.6 1.8 10.2 1.8H3C2.4 1.8 2 2.2 2 2.8V10C2 10.5 2.3 11 2.8 11H3" {stroke(WHITE, 1.3)}/>'''),
    "LibrayEditor/Resources/Library/delete_group.svg": svg(16, f'''<path d="M2.5 4H13.5M6 4V2.5H10V4M3.8 4L4.6 14H11.4L12.2 4" {stroke(RED, 1.3)}/>
<path d="M6.8 6.5V11.5M9.2 6.5V11.5" {stroke(RED, 1.3)}/>'''),
    "LibrayEditor/Resources/Library/grippy.svg": svg(24, "\n".join(
        f'<circle cx="{x}" cy="{y}" r="1.3" fill="{GREY}"/>' for x in (9.5, 14.5) for y in (7, 12, 17))),
    "LibrayEditor/Resources/Library/edit_normal.svg": svg(24, f'''<path d="M5 19L5.8 15.4L15.6 5.6C16.2 5 17.1 5 17.7 5.6L18.4 6.3C19 6.9 19 7.8 18.4 8.4L8.6 18.2L5 19Z" {stroke(GREY, 1.5)}/>
<path d="M14.2 7L17 9.8" {stroke(GREY, 1.5)}/>'''),
    "LibrayEditor/Resources/Library/edit_hover.svg": svg(24, f'''<path d="M5 19L5.8 15.4L15.6 5.6C16.2 5 17.1 5 17.7 5.6L18.4 6.3C19 6.9 19 7.8 18.4 8.4L8.6 18.2L5 19Z" {stroke(MINT, 1.5)}/>
<path d="M14.2 7L17 9.8" {stroke(MINT, 1.5)}/>'''),
    "LibrayEditor/Resources/Library/dot_vertical_marker.svg": svg(32, "\n".join(
        f'<circle cx="16" cy="{y}" r="1.8" fill="{WHITE}"/>' for y in (10, 16, 22))),
    "LibrayEditor/Resources/Library/arrow-icon.svg": svg(16, f'<path d="M6 3.5L10.5 8L6 12.5" {stroke(WHITE, 1.7)}/>'),
    "LibrayEditor/Resources/Library/dropdown-arrow.svg": svg(16, f'<path d="M3.5 6L8 10.5L12.5 6" {stroke(MINT, 1.7)}/>'),
    # Screen cards and the bottom bar.
    "LibrayEditor/Resources/Library/screen_item_icon.svg": svg(24, f'''<rect x="2.5" y="4" width="19" height="13" rx="2" {stroke(MINT, 1.6)}/>
<path d="M8.5 20.5H15.5M12 17V20.5" {stroke(MINT, 1.6)}/>'''),
    "LibrayEditor/Resources/Library/add_screens_enabled.svg": svg(24, f'''<rect x="2.5" y="4" width="19" height="14" rx="2" {stroke(MINT, 1.8)}/>
<path d="M12 7.5V14.5M8.5 11H15.5" {stroke(MINT, 1.8)}/>'''),
    "LibrayEditor/Resources/Library/edit_demo.svg": svg(24, f'''<path d="M4 20L4.9 16L15.8 5.1C16.5 4.4 17.5 4.4 18.2 5.1L18.9 5.8C19.6 6.5 19.6 7.5 18.9 8.2L8 19.1L4 20Z" {stroke(WHITE, 1.8)}/>
<path d="M14.3 6.6L17.4 9.7" {stroke(WHITE, 1.8)}/>'''),
}


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "resources"
    for relative, text in ICONS.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)


if __name__ == "__main__":
    main()
