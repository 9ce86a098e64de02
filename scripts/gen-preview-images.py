#!/usr/bin/env python3
"""Draws the decorative images of the built-in preview styles.

Writes resources/appearance/template/html5/img/. Run it again after changing a
picture here; the results are committed. Needs python3-pil.
"""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'appearance', 'template', 'html5', 'img')


def rgb(value):
    value = value.lstrip('#')
    return tuple(int(value[i:i + 2], 16) for i in (0, 2, 4))


def save(image, name, background=None):
    path = os.path.join(OUT, name)
    if name.endswith('.gif'):
        # GIF has no partial transparency: blend onto the page colour of the style that uses it.
        image = image.convert('RGBA')
        if background:
            solid = Image.new('RGBA', image.size, rgb(background) + (255,))
            image = Image.alpha_composite(solid, image)
        image.convert('RGB').convert('P', palette=Image.ADAPTIVE, colors=64).save(path, optimize=True)
    elif name.endswith('.jpg'):
        image.convert('RGB').save(path, quality=85, optimize=True)
    else:
        image.save(path, optimize=True)


def gradient_line(width, height, colour, name, fade=True, background=None):
    image = Image.new('RGBA', (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    r, g, b = rgb(colour)
    middle = height // 2
    for x in range(width):
        alpha = int(255 * math.sin(math.pi * x / (width - 1))) if fade else 255
        draw.line([(x, middle - 1), (x, middle)], fill=(r, g, b, alpha))
    save(image, name, background)


def quote_mark(colour, name, closing=False, size=40):
    scale = 4
    big = size * scale
    image = Image.new('RGBA', (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    fill = rgb(colour) + (255,)
    radius = big * 0.16
    for cx in (big * 0.3, big * 0.66):
        cy = big * 0.62
        draw.ellipse([cx - radius, cy - radius, cx + radius, cy + radius], fill=fill)
        # The tail rises from the left side of the dot for an opening mark.
        tail = [(cx - radius * 0.95, cy - radius * 0.2), (cx + radius * 0.4, cy - radius * 2.6),
                (cx + radius * 0.85, cy - radius * 2.2), (cx + radius * 0.2, cy - radius * 0.1)]
        draw.polygon(tail, fill=fill)
    if closing:
        image = image.rotate(180)
    save(image.resize((size, size), Image.LANCZOS), name)


def hexagon(colour, name, size=16):
    scale = 4
    big = size * scale
    image = Image.new('RGBA', (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    c = big / 2
    r = big * 0.45
    points = [(c + r * math.cos(math.pi / 3 * i), c + r * math.sin(math.pi / 3 * i)) for i in range(6)]
    draw.polygon(points, fill=rgb(colour) + (255,))
    save(image.resize((size, size), Image.LANCZOS), name)


def wave(colour, name, width=48, height=10):
    scale = 4
    image = Image.new('RGBA', (width * scale, height * scale), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    points = [(x, height * scale / 2 + math.sin(2 * math.pi * x / (width * scale)) * height * scale * 0.3)
              for x in range(width * scale + 1)]
    draw.line(points, fill=rgb(colour) + (255,), width=scale * 2)
    save(image.resize((width, height), Image.LANCZOS), name)


def banner(colours, name, width=900, height=140, circles=None):
    top, bottom = rgb(colours[0]), rgb(colours[1])
    image = Image.new('RGB', (width, height))
    draw = ImageDraw.Draw(image)
    for y in range(height):
        t = y / (height - 1)
        draw.line([(0, y), (width, y)], fill=tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)))
    if circles:
        overlay = Image.new('RGBA', (width, height), (0, 0, 0, 0))
        odraw = ImageDraw.Draw(overlay)
        for i in range(14):
            x = (i * 137) % width
            y = (i * 53) % height
            r = 12 + (i * 7) % 30
            odraw.ellipse([x - r, y - r, x + r, y + r], fill=rgb(circles) + (50,))
        image = Image.alpha_composite(image.convert('RGBA'), overlay.filter(ImageFilter.GaussianBlur(2)))
    save(image, name)


def ring(colour, background, name, size=64, leaves=None):
    scale = 4
    big = size * scale
    image = Image.new('RGB', (big, big), rgb(background))
    draw = ImageDraw.Draw(image)
    draw.ellipse([big * 0.12, big * 0.12, big * 0.88, big * 0.88], outline=rgb(colour), width=big // 14)
    if leaves:
        leaf_shape(draw, big * 0.5, big * 0.12, big * 0.22, rgb(leaves))
        leaf_shape(draw, big * 0.88, big * 0.5, big * 0.18, rgb(leaves))
    save(image.resize((size, size), Image.LANCZOS), name)


def leaf_shape(draw, cx, cy, length, fill):
    points = []
    for i in range(41):
        t = i / 40 * math.pi
        points.append((cx + math.cos(t) * length, cy - math.sin(t) * length * 0.45))
    for i in range(41):
        t = math.pi - i / 40 * math.pi
        points.append((cx + math.cos(t) * length, cy + math.sin(t) * length * 0.45))
    draw.polygon(points, fill=fill)


def leaf(colour, name, size=20, background=None):
    scale = 4
    big = size * scale
    image = Image.new('RGBA', (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    leaf_shape(draw, big / 2, big / 2, big * 0.45, rgb(colour) + (255,))
    draw.line([(big * 0.1, big / 2), (big * 0.9, big / 2)], fill=(255, 255, 255, 160), width=scale)
    save(image.resize((size, size), Image.LANCZOS), name, background)


def leaves(colours, name, width=120, height=40):
    scale = 4
    image = Image.new('RGBA', (width * scale, height * scale), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for i, colour in enumerate(colours * 2):
        leaf_shape(draw, (14 + i * 18) * scale, (20 + (8 if i % 2 else -6)) * scale, 11 * scale, rgb(colour) + (230,))
    save(image.resize((width, height), Image.LANCZOS), name)


def arc(colour, name, width=200, height=20):
    scale = 4
    image = Image.new('RGBA', (width * scale, height * scale), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.arc([0, 0, width * scale, height * scale * 3], 200, 340, fill=rgb(colour) + (255,), width=scale * 2)
    save(image.resize((width, height), Image.LANCZOS), name)


def paper(name, base='#fffdf9', size=32):
    image = Image.new('RGB', (size, size), rgb(base))
    pixels = image.load()
    r0, g0, b0 = rgb(base)
    for y in range(size):
        for x in range(size):
            d = ((x * 7 + y * 13) * 2654435761 >> 7) % 7 - 3
            pixels[x, y] = (max(0, r0 + d - 2), max(0, g0 + d - 2), max(0, b0 + d - 3))
    save(image, name)


def flourish(colour, name, mirrored=False, width=60, height=24):
    scale = 4
    image = Image.new('RGBA', (width * scale, height * scale), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    fill = rgb(colour) + (255,)
    draw.line([(0, height * scale / 2), (width * scale * 0.7, height * scale / 2)], fill=fill, width=scale * 2)
    cx, cy, r = width * scale * 0.82, height * scale / 2, height * scale * 0.22
    draw.polygon([(cx - r, cy), (cx, cy - r), (cx + r, cy), (cx, cy + r)], fill=fill)
    if mirrored:
        image = image.transpose(Image.FLIP_LEFT_RIGHT)
    save(image.resize((width, height), Image.LANCZOS), name)


def dotted(colour, name, background):
    image = Image.new('RGBA', (4, 2), (0, 0, 0, 0))
    image.putpixel((0, 0), rgb(colour) + (255,))
    image.putpixel((1, 0), rgb(colour) + (255,))
    save(image, name, background)


def check_box(name, checked, colour='#3b7d2e', size=18):
    scale = 4
    big = size * scale
    image = Image.new('RGBA', (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([scale, scale, big - scale, big - scale], radius=3 * scale,
                           fill=rgb(colour) + (255,) if checked else (255, 255, 255, 255),
                           outline=rgb(colour) + (255,), width=scale * 2)
    if checked:
        draw.line([(big * 0.25, big * 0.52), (big * 0.43, big * 0.7), (big * 0.76, big * 0.3)],
                  fill=(255, 255, 255, 255), width=scale * 2)
    save(image.resize((size, size), Image.LANCZOS), name)


def main():
    os.makedirs(OUT, exist_ok=True)
    gradient_line(400, 6, '#7c87d6', 'hr-line.gif', background='#1b1d27')
    hexagon('#2f7fc4', 'sexangle.png')
    wave('#2f7fc4', 'wave.png')
    quote_mark('#7fb3e0', 'blule-quotes-1.png')
    quote_mark('#7fb3e0', 'blule-quotes-2.png', closing=True)
    banner(('#5a1426', '#2a0d15'), 'cherry.jpg', circles='#ff8fa9')
    quote_mark('#c2456a', 'red-quotes-1.png')
    quote_mark('#c2456a', 'red-quotes-2.png', closing=True)
    dotted('#a7b0a9', 'gray-line.gif', '#fcfffb')
    gradient_line(300, 8, '#3c9a4e', 'green-hr.gif', background='#fcfffb')
    ring('#5e9c35', '#fbfdf7', 'green-ring.jpg')
    banner(('#eef7e2', '#fbfdf7'), 'leaf-bg.jpg', width=900, height=120)
    leaf('#5e9c35', 'leaf.gif', background='#fbfdf7')
    leaves(['#5e9c35', '#8bbf4a', '#3f7a22'], 'leaves.png')
    ring('#5e9c35', '#fbfdf7', 'ring-leaves.jpg', leaves='#8bbf4a')
    arc('#e0782a', 'arc.png')
    paper('bg.png')
    flourish('#e0782a', 'h1-bg1.png')
    flourish('#e0782a', 'h1-bg2.png', mirrored=True)
    gradient_line(300, 6, '#e0782a', 'orange-hr.gif', background='#fffdf9')
    quote_mark('#f0a060', 'orange-quotes.png')
    quote_mark('#b5b5b5', 'gray-quotes-1.png')
    quote_mark('#b5b5b5', 'gray-quotes-2.png', closing=True)
    gradient_line(300, 6, '#c0392b', 'red-hr.png')
    check_box('task-open.png', False)
    check_box('task-done.png', True)
    with open(os.path.join(OUT, 'orange-h2.svg'), 'w') as svg:
        svg.write('<svg xmlns="http://www.w3.org/2000/svg" width="14" height="14" viewBox="0 0 14 14">'
                  '<rect x="2" y="2" width="10" height="10" rx="2" transform="rotate(45 7 7)" fill="#e0782a"/>'
                  '</svg>\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())
