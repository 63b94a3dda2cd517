#!/usr/bin/env python3
"""Writes the editor's flat SVG icons and resources/editor.qrc. Run from the repository root.

Each icon is a small drawing on its own canvas size; "enabled", "selected", "hover" and "checked" forms
are drawn in the accent colour, "disabled" forms in the muted grey, the rest in the caption grey.
"""
import os

ACCENT = '#6EFFC0'
MUTED = '#7687A6'
CAPTION = '#AAB4C6'
WHITE = '#FFFFFF'
DARK = '#263755'

def colour_for(name):
    if any(k in name for k in ('enabled', 'selected', 'hover', '_on', 'checked', 'green')):
        return ACCENT
    if 'disabled' in name or name.endswith('_off'):
        return MUTED
    return CAPTION

# Shapes on a 24 x 24 grid; {c} is the stroke or fill colour.
SHAPES = {
    'menu': '<path d="M4 7h16M4 12h16M4 17h16" stroke="{c}" stroke-width="2" stroke-linecap="round"/>',
    'settings': '<circle cx="12" cy="12" r="3.5" fill="none" stroke="{c}" stroke-width="2"/>'
                '<path d="M12 2v4M12 18v4M2 12h4M18 12h4M4.9 4.9l2.8 2.8M16.3 16.3l2.8 2.8M4.9 19.1l2.8-2.8M16.3 7.7l2.8-2.8" stroke="{c}" stroke-width="2"/>',
    'play': '<circle cx="12" cy="12" r="10" fill="none" stroke="{c}" stroke-width="2"/><path d="M10 8l6 4-6 4z" fill="{c}"/>',
    'view': '<path d="M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z" fill="none" stroke="{c}" stroke-width="2"/><circle cx="12" cy="12" r="3" fill="{c}"/>',
    'publish': '<path d="M12 16V4M7 9l5-5 5 5M5 20h14" fill="none" stroke="{c}" stroke-width="2.5" stroke-linecap="round"/>',
    'done': '<path d="M4 12l5 5L20 6" fill="none" stroke="{c}" stroke-width="3" stroke-linecap="round"/>',
    'screens': '<rect x="3" y="5" width="14" height="11" rx="1" fill="none" stroke="{c}" stroke-width="2"/><path d="M7 20h14V9" fill="none" stroke="{c}" stroke-width="2"/>',
    'close': '<path d="M6 6l12 12M18 6L6 18" stroke="{c}" stroke-width="2.5" stroke-linecap="round"/>',
    'previous': '<path d="M15 5l-7 7 7 7" fill="none" stroke="{c}" stroke-width="3" stroke-linecap="round"/>',
    'next': '<path d="M9 5l7 7-7 7" fill="none" stroke="{c}" stroke-width="3" stroke-linecap="round"/>',
    'undo': '<path d="M9 7L4 12l5 5M4 12h10a6 6 0 0 1 0 12" fill="none" stroke="{c}" stroke-width="2.5"/>',
    'redo': '<path d="M15 7l5 5-5 5M20 12H10a6 6 0 0 0 0 12" fill="none" stroke="{c}" stroke-width="2.5"/>',
    'edit': '<path d="M4 20l1-5L16 4l4 4L9 19z" fill="none" stroke="{c}" stroke-width="2"/>',
    'copy': '<rect x="8" y="8" width="12" height="12" rx="1" fill="none" stroke="{c}" stroke-width="2"/><path d="M4 16V4h12" fill="none" stroke="{c}" stroke-width="2"/>',
    'delete': '<path d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13" fill="none" stroke="{c}" stroke-width="2"/>',
    'steps': '<path d="M5 6h2M5 12h2M5 18h2M10 6h10M10 12h10M10 18h10" stroke="{c}" stroke-width="2.5" stroke-linecap="round"/>',
    'properties': '<path d="M4 6h16M4 12h16M4 18h16" stroke="{c}" stroke-width="2"/><circle cx="9" cy="6" r="2.5" fill="{c}"/><circle cx="15" cy="12" r="2.5" fill="{c}"/><circle cx="7" cy="18" r="2.5" fill="{c}"/>',
    'box': '<rect x="4" y="5" width="16" height="12" rx="2" fill="none" stroke="{c}" stroke-width="2.5"/><path d="M10 17l2 3 2-3" fill="{c}"/>',
    'text': '<path d="M5 5h14M12 5v15" stroke="{c}" stroke-width="3" stroke-linecap="round"/>',
    'background': '<rect x="3" y="3" width="18" height="18" rx="2" fill="none" stroke="{c}" stroke-width="2"/><path d="M3 16l5-5 4 4 3-3 6 6" fill="none" stroke="{c}" stroke-width="2"/>',
    'flow': '<circle cx="6" cy="12" r="3" fill="{c}"/><circle cx="18" cy="12" r="3" fill="{c}"/><path d="M9 12h6" stroke="{c}" stroke-width="2.5"/>',
    'left_arrow': '<path d="M15 4l-8 8 8 8z" fill="{c}"/>',
    'down_arrow': '<path d="M4 8h16l-8 9z" fill="{c}"/>',
    'up_arrow': '<path d="M4 16h16l-8-9z" fill="{c}"/>',
    'minus': '<path d="M6 12h12" stroke="{c}" stroke-width="3" stroke-linecap="round"/>',
    'plus': '<path d="M6 12h12M12 6v12" stroke="{c}" stroke-width="3" stroke-linecap="round"/>',
    'switch_off': '<rect x="1" y="5" width="22" height="14" rx="7" fill="#4D6184"/><circle cx="8" cy="12" r="5" fill="#AAB4C6"/>',
    'switch_on': '<rect x="1" y="5" width="22" height="14" rx="7" fill="#6EFFC0"/><circle cx="16" cy="12" r="5" fill="#263755"/>',
    'radio_off': '<circle cx="12" cy="12" r="9" fill="none" stroke="#AAB4C6" stroke-width="2.5"/>',
    'radio_on': '<circle cx="12" cy="12" r="9" fill="none" stroke="#6EFFC0" stroke-width="2.5"/><circle cx="12" cy="12" r="4.5" fill="#6EFFC0"/>',
    'border_radius': '<path d="M4 20V11a7 7 0 0 1 7-7h9" fill="none" stroke="{c}" stroke-width="2.5"/>',
    'stroke': '<path d="M4 6h16" stroke="{c}" stroke-width="1.5"/><path d="M4 12h16" stroke="{c}" stroke-width="3"/><path d="M4 18h16" stroke="{c}" stroke-width="4.5"/>',
    'dot': '<circle cx="12" cy="12" r="4" fill="{c}"/>',
    'placeholder': '<rect x="2" y="4" width="20" height="16" rx="2" fill="#4D6184"/><path d="M4 18l5-6 4 4 3-3 4 5z" fill="#AAB4C6"/><circle cx="16" cy="8" r="2" fill="#AAB4C6"/>',
    'upload': '<path d="M12 15V5M8 9l4-4 4 4M5 19h14" fill="none" stroke="{c}" stroke-width="2.5" stroke-linecap="round"/>',
    'play_button': '<circle cx="12" cy="12" r="11" fill="#000000" fill-opacity="0.5"/><path d="M9.5 7l8 5-8 5z" fill="#FFFFFF"/>',
    'font_down': '<path d="M6 9l6 6 6-6" fill="none" stroke="{c}" stroke-width="2.5"/>',
    'align_left': '<path d="M4 6h16M4 10h10M4 14h16M4 18h10" stroke="{c}" stroke-width="2"/>',
    'align_center': '<path d="M4 6h16M7 10h10M4 14h16M7 18h10" stroke="{c}" stroke-width="2"/>',
    'align_right': '<path d="M4 6h16M10 10h10M4 14h16M10 18h10" stroke="{c}" stroke-width="2"/>',
    'bold': '<path d="M7 4h6a4 4 0 0 1 0 8H7zM7 12h7a4 4 0 0 1 0 8H7z" fill="none" stroke="{c}" stroke-width="2.5"/>',
    'italic': '<path d="M10 4h8M6 20h8M14 4l-4 16" stroke="{c}" stroke-width="2.5"/>',
    'underline': '<path d="M7 4v7a5 5 0 0 0 10 0V4M5 21h14" fill="none" stroke="{c}" stroke-width="2.5"/>',
    'bullet': '<circle cx="5" cy="7" r="2" fill="{c}"/><circle cx="5" cy="17" r="2" fill="{c}"/><path d="M10 7h10M10 17h10" stroke="{c}" stroke-width="2.5"/>',
    'number': '<path d="M4 5h2v5M4 14h3l-3 5h3" fill="none" stroke="{c}" stroke-width="1.5"/><path d="M10 7h10M10 17h10" stroke="{c}" stroke-width="2.5"/>',
    'position_top': '<rect x="4" y="9" width="16" height="11" rx="2" fill="none" stroke="{c}" stroke-width="2"/><path d="M9 9l3-5 3 5z" fill="{c}"/>',
    'position_bottom': '<rect x="4" y="4" width="16" height="11" rx="2" fill="none" stroke="{c}" stroke-width="2"/><path d="M9 15l3 5 3-5z" fill="{c}"/>',
    'position_left': '<rect x="9" y="4" width="11" height="16" rx="2" fill="none" stroke="{c}" stroke-width="2"/><path d="M9 9l-5 3 5 3z" fill="{c}"/>',
    'position_right': '<rect x="4" y="4" width="11" height="16" rx="2" fill="none" stroke="{c}" stroke-width="2"/><path d="M15 9l5 3-5 3z" fill="{c}"/>',
    'tooltip': '<rect x="3" y="7" width="18" height="12" rx="2" fill="none" stroke="{c}" stroke-width="2"/><path d="M9 7l3-4 3 4z" fill="{c}"/>',
    'walkthrough': '<rect x="3" y="6" width="18" height="12" rx="2" fill="none" stroke="{c}" stroke-width="2"/><path d="M8 14l3-3 2 2 3-3" fill="none" stroke="{c}" stroke-width="2"/>',
    'textbox': '<rect x="3" y="4" width="18" height="16" rx="2" fill="none" stroke="{c}" stroke-width="2"/><path d="M7 9h10M12 9v7" stroke="{c}" stroke-width="2"/>',
    'lead': '<rect x="3" y="4" width="18" height="16" rx="2" fill="none" stroke="{c}" stroke-width="2"/><path d="M6 9h12M6 14h8" stroke="{c}" stroke-width="2"/>',
    'image': '<rect x="3" y="4" width="18" height="16" rx="2" fill="none" stroke="{c}" stroke-width="2"/><path d="M5 18l5-6 4 4 2-2 4 4" fill="none" stroke="{c}" stroke-width="2"/>',
    'video': '<rect x="3" y="5" width="14" height="14" rx="2" fill="none" stroke="{c}" stroke-width="2"/><path d="M17 10l4-3v10l-4-3z" fill="{c}"/>',
    # The progress bar's kinds, on a 40 x 24 grid: segments, "2 of 5" and "2/5".
    'progress_bar': '<rect x="3" y="10" width="10" height="4" rx="1" fill="{c}"/>'
                    '<rect x="15" y="10" width="10" height="4" rx="1" fill="none" stroke="{c}" stroke-width="1"/>'
                    '<rect x="27" y="10" width="10" height="4" rx="1" fill="none" stroke="{c}" stroke-width="1"/>',
    'progress_text': '<text x="20" y="16.5" text-anchor="middle" font-family="sans-serif" font-size="11" '
                     'font-weight="700" fill="{c}">2 of 5</text>',
    'progress_slash': '<text x="20" y="16.5" text-anchor="middle" font-family="sans-serif" font-size="12" '
                      'font-weight="700" fill="{c}">2/5</text>',
    'unknown': '<circle cx="12" cy="12" r="9" fill="none" stroke="{c}" stroke-width="2"/><path d="M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .9-1 1.7v.5" fill="none" stroke="{c}" stroke-width="2"/><circle cx="12" cy="17" r="1.2" fill="{c}"/>',
}

# (resource folder, file name, shape, width, height)
E = ('Editor/Resources/Editor', ':/Editor', 'Resources/Editor')
S = ('StepEditor/Resources/StepEditor', ':/StepEditor', 'Resources/StepEditor')
WS = ('WidgetSelector/Resources/WidgetSelector', ':/WidgetSelector', 'Resources/WidgetSelector')
ICONS = [
    (E, 'settings.svg', 'settings', 24, 24), (E, 'play.svg', 'play', 24, 24), (E, 'view.svg', 'view', 16, 16),
    (E, 'publish_icon_normal.svg', 'publish', 16, 16), (E, 'done.svg', 'done', 16, 16),
    (E, 'screens.svg', 'screens', 16, 16),
    (E, 'previous_screen_normal.svg', 'previous', 16, 16), (E, 'previous_screen_disabled.svg', 'previous', 16, 16),
    (E, 'next_screen_normal.svg', 'next', 16, 16), (E, 'next_screen_disabled.svg', 'next', 16, 16),
    (E, 'undo_disabled.svg', 'undo', 16, 16), (E, 'redo_disabled.svg', 'redo', 16, 16),
    (E, 'edit_screen_normal.svg', 'edit', 16, 16), (E, 'edit_normal.svg', 'edit', 16, 16),
    (E, 'copy_normal.svg', 'copy', 16, 16), (E, 'delete_normal.svg', 'delete', 16, 16),
    (E, 'steps_icon_disabled.svg', 'steps', 24, 24), (E, 'steps_icon_enabled.svg', 'steps', 24, 24),
    (E, 'properties_icon_disabled.svg', 'properties', 24, 24), (E, 'properties_icon_enabled.svg', 'properties', 24, 24),
    (E, 'box_disabled.svg', 'box', 16, 16), (E, 'box_enabled.svg', 'box', 16, 16),
    (E, 'text_disabled.svg', 'text', 16, 16), (E, 'text_enabled.svg', 'text', 16, 16),
    (E, 'background_disabled.svg', 'background', 16, 16), (E, 'background_enabled.svg', 'background', 16, 16),
    (E, 'flow_disabled.svg', 'flow', 16, 16), (E, 'flow_enabled.svg', 'flow', 16, 16),
    (E, 'left_arrow.svg', 'left_arrow', 8, 8), (E, 'down_arrow_green.svg', 'down_arrow', 8, 8),
    (E, 'combobox_down_arrow.svg', 'down_arrow', 8, 8), (E, 'font_down_indicator.svg', 'font_down', 8, 8),
    (E, 'minus_sign_disabled.svg', 'minus', 18, 18), (E, 'minus_sign_enabled.svg', 'minus', 18, 18),
    (E, 'plus_sign_disabled.svg', 'plus', 18, 18), (E, 'plus_sign_enabled.svg', 'plus', 18, 18),
    (E, 'spin_up_button.svg', 'up_arrow', 8, 8), (E, 'spin_down_button.svg', 'down_arrow', 8, 8),
    (E, 'switch_off.svg', 'switch_off', 25, 12), (E, 'switch_on.svg', 'switch_on', 25, 12),
    (E, 'radiobutton_unchecked.svg', 'radio_off', 14, 14), (E, 'radiobutton_checked.svg', 'radio_on', 14, 14),
    (E, 'border_radius.svg', 'border_radius', 16, 16), (E, 'stroke_normal.svg', 'stroke', 16, 16),
    (E, 'dot.svg', 'dot', 16, 16), (E, 'empty_placeholder.svg', 'placeholder', 40, 32),
    (E, 'upload_icon_normal.svg', 'upload', 16, 16), (E, 'play_button.svg', 'play_button', 48, 48),
]
for base in ('left', 'center', 'right'):
    ICONS += [(E, 'alignment_%s_disabled.svg' % base, 'align_' + base, 24, 24),
              (E, 'alignment_%s_enabled.svg' % base, 'align_' + base, 24, 24),
              (E, 'text_align_%s.svg' % base, 'align_' + base, 16, 16),
              (E, 'text_align_%s_selected.svg' % base, 'align_' + base, 16, 16)]
for name in ('bold', 'italic', 'underline', 'bullet', 'number'):
    ICONS += [(E, 'text_%s.svg' % name, name, 16, 16), (E, 'text_%s_selected.svg' % name, name, 16, 16)]
for side in ('top', 'bottom', 'left', 'right'):
    ICONS += [(E, 'position_%s_disabled.svg' % side, 'position_' + side, 24, 24),
              (E, 'position_%s_enabled.svg' % side, 'position_' + side, 24, 24)]
for number, shape in ((1, 'progress_bar'), (2, 'progress_text'), (3, 'progress_slash')):
    ICONS += [(E, 'progress_type_%d_%s.svg' % (number, state), shape, 40, 24) for state in ('disabled', 'enabled')]
TYPES = {'tooltip': 'tooltip', 'walkthrough': 'walkthrough', 'text': 'textbox', 'lead': 'lead', 'image': 'image', 'video': 'video'}
for key, shape in TYPES.items():
    ICONS += [(S, '%s_normal.svg' % key, shape, 24, 24), (S, '%s_selected.svg' % key, shape, 24, 24)]
    ICONS += [(WS, '%s_%s.svg' % (key, state), shape, 48, 48) for state in ('normal', 'hover', 'selected')]
ICONS += [(S, 'unknown.svg', 'unknown', 24, 24), (S, 'delete_normal.svg', 'delete', 16, 16),
          (S, 'delete_hover.svg', 'delete', 16, 16)]
# The settings dialog's help and close buttons.
ICONS += [(('MainWindow/Resources', ':/MainWindow', 'Resources'), 'help.svg', 'unknown', 16, 16),
          (('OnlineFiles/Resources/OnlineFiles/assets/icons', ':/OnlineFiles', 'Resources/OnlineFiles/assets/icons'),
           'close.svg', 'close', 32, 32)]

# Shapes drawn on another grid than 24 x 24.
VIEW_BOXES = {'progress_bar': (40, 24), 'progress_text': (40, 24), 'progress_slash': (40, 24)}


def svg(shape, name, width, height):
    body = SHAPES[shape].replace('{c}', colour_for(name))
    view_width, view_height = VIEW_BOXES.get(shape, (24, 24))
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" '
            'preserveAspectRatio="xMidYMid meet">%s</svg>\n' % (width, height, view_width, view_height, body))

# Drawn and listed by the style editor's resources; the editor shares them.
SHIPPED_ELSEWHERE = {'down_arrow_green.svg', 'left_arrow.svg', 'combobox_down_arrow.svg', 'publish_icon_normal.svg',
                     'settings.svg', 'view.svg', 'help.svg', 'close.svg'}


def main():
    groups = {}
    for (folder, prefix, alias_dir), name, shape, width, height in ICONS:
        if name in SHIPPED_ELSEWHERE:
            continue
        os.makedirs(os.path.join('resources', folder), exist_ok=True)
        with open(os.path.join('resources', folder, name), 'w') as f:
            f.write(svg(shape, name, width, height))
        groups.setdefault(prefix[2:], []).append((alias_dir + '/' + name, folder + '/' + name))
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">']
    for prefix in sorted(groups):
        lines.append('<qresource prefix="/%s">' % prefix)
        lines += ['    <file alias="%s">%s</file>' % item for item in groups[prefix]]
        lines.append('</qresource>')
    lines.append('</RCC>')
    with open('resources/editor.qrc', 'w') as f:
        f.write('\n'.join(lines) + '\n')

if __name__ == '__main__':
    main()
