/*
 * Holds the tool's vector artwork as SVG source text built into the program: iconDrawings, an
 * array of Icon::count name and markup pairs, plus two single drawings, pulz2Photo and
 * quartavelPhoto. Every icon paints in white (#fff) only, in fills and strokes alike, with no
 * background shape. Both photos set their own colours and put a translucent black shadow ellipse
 * under the object. Each markup is a raw string literal closed by )svg", so quotes inside the SVG
 * need no escaping. The text is handed over as written, and any change to a view box must be
 * repeated in its width and height.
 */
#include "resources/Drawings.h"

namespace PulzConfig
{

// Every drawing states its view box also as its width and height, so that the parsed drawing's bounds are the
// view box itself and drawing it into a rectangle keeps exactly the view box's aspect ratio.
const std::array<Drawing, Icon::count> iconDrawings{{
    {"brand.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 334 80" width="334" height="80">
<g fill="#fff">
  <rect x="10" y="8" width="12" height="62"/>
  <polygon points="22,34 40,8 55,8 22,55"/>
  <polygon points="32,36 60,70 44,70 24,46"/>
  <rect x="75" y="42" width="41" height="11"/>
  <rect x="180" y="12" width="12" height="58"/>
  <rect x="174" y="26" width="30" height="11"/>
  <rect x="216" y="26" width="12" height="44"/>
  <rect x="258" y="26" width="12" height="44"/>
  <circle cx="264" cy="13" r="6.5"/>
  <rect x="280" y="26" width="12" height="44"/>
</g>
<g fill="none" stroke="#fff" stroke-width="12">
  <path d="M110 48 A17 17 0 1 0 105 60"/>
  <path d="M222 52 C222 38 230 32 248 32"/>
  <path d="M286 48 C286 36 294 32 302 32 C310 32 318 36 318 48 V70"/>
</g>
<path d="M159.1 36.3 A14.5 8.25 0 1 0 146 48 A14.5 8.25 0 1 1 132.9 59.7" fill="none" stroke="#fff" stroke-width="11"/>
</svg>)svg"},

    {"pulz_front.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 186 100" width="186" height="100">
<rect x="3" y="3" width="180" height="94" rx="10" fill="none" stroke="#fff" stroke-width="4"/>
<rect x="16" y="14" width="82" height="40" rx="4" fill="none" stroke="#fff" stroke-width="3"/>
<g fill="none" stroke="#fff" stroke-width="3.5" stroke-linecap="round" stroke-linejoin="round">
  <path d="M34 22 V46"/>
  <path d="M43 22 H57 V34 H43 V46 H57"/>
  <rect x="65" y="22" width="15" height="24"/>
</g>
<circle cx="144" cy="38" r="24" fill="none" stroke="#fff" stroke-width="4"/>
<circle cx="144" cy="38" r="6" fill="#fff"/>
<rect x="16" y="66" width="36" height="20" rx="4" fill="none" stroke="#fff" stroke-width="3"/>
<rect x="62" y="66" width="36" height="20" rx="4" fill="none" stroke="#fff" stroke-width="3"/>
<polygon points="30,70 30,82 39,76" fill="#fff"/>
<polygon points="76,70 76,82 85,76" fill="#fff"/>
</svg>)svg"},

    {"input_socket.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
<polygon points="96,50 73,89.84 27,89.84 4,50 27,10.16 73,10.16" fill="none" stroke="#fff" stroke-width="4" stroke-linejoin="round"/>
<path fill="#fff" fill-rule="evenodd" d="M50 18 A32 32 0 1 0 50 82 A32 32 0 1 0 50 18 Z M50 36 A14 14 0 1 0 50 64 A14 14 0 1 0 50 36 Z"/>
</svg>)svg"},

    {"midi_socket.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 98.7 100" width="98.7" height="100">
<circle cx="49.35" cy="50" r="45" fill="none" stroke="#fff" stroke-width="6"/>
<circle cx="49.35" cy="50" r="34" fill="none" stroke="#fff" stroke-width="2.5"/>
<rect x="43.35" y="76" width="12" height="9" fill="#fff"/>
<g fill="#fff">
  <circle cx="27.35" cy="50" r="5"/>
  <circle cx="33.79" cy="34.44" r="5"/>
  <circle cx="49.35" cy="28" r="5"/>
  <circle cx="64.91" cy="34.44" r="5"/>
  <circle cx="71.35" cy="50" r="5"/>
</g>
</svg>)svg"},

    {"button_play.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 78.4 100" width="78.4" height="100">
<rect x="4" y="4" width="70.4" height="92" rx="14" fill="none" stroke="#fff" stroke-width="4"/>
<rect x="14" y="14" width="50.4" height="56" rx="8" fill="none" stroke="#fff" stroke-width="2.5"/>
<polygon points="31,30 31,54 51,42" fill="#fff"/>
<path d="M39.2 78 V90" fill="none" stroke="#fff" stroke-width="3.5" stroke-linecap="round"/>
</svg>)svg"},

    {"button_play_mute.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 78.4 100" width="78.4" height="100">
<rect x="4" y="4" width="70.4" height="92" rx="14" fill="none" stroke="#fff" stroke-width="4"/>
<rect x="14" y="14" width="50.4" height="56" rx="8" fill="none" stroke="#fff" stroke-width="2.5"/>
<polygon points="32,20 32,38 47,29" fill="#fff"/>
<polygon points="25,47 30,47 38,41 38,63 30,57 25,57" fill="#fff"/>
<path d="M43 47 L53 57 M53 47 L43 57" fill="none" stroke="#fff" stroke-width="3" stroke-linecap="round"/>
<path d="M34 78 H44 V84 H34 V90 H44" fill="none" stroke="#fff" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)svg"},

    {"pedal_plug.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 612.7 100" width="612.7" height="100">
<rect x="0" y="42" width="42" height="16" fill="#fff"/>
<polygon points="42,36 84,28 84,72 42,64" fill="#fff"/>
<rect x="86" y="20" width="222" height="60" rx="12" fill="none" stroke="#fff" stroke-width="5"/>
<path d="M118 32 V68 M134 32 V68 M150 32 V68" fill="none" stroke="#fff" stroke-width="4" stroke-linecap="round"/>
<rect x="312" y="28" width="22" height="44" fill="#fff"/>
<rect x="334" y="34" width="158" height="32" fill="#fff"/>
<rect x="495" y="37" width="12" height="26" fill="none" stroke="#fff" stroke-width="2"/>
<rect x="510" y="34" width="50" height="32" fill="#fff"/>
<rect x="563" y="37" width="10" height="26" fill="none" stroke="#fff" stroke-width="2"/>
<path d="M576 34 H592 C606 34 612.7 42 612.7 50 C612.7 58 606 66 592 66 H576 Z" fill="#fff"/>
</svg>)svg"},

    {"analog_plug.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 424.4 100" width="424.4" height="100">
<rect x="0" y="42" width="22" height="16" fill="#fff"/>
<polygon points="22,37 44,30 44,70 22,63" fill="#fff"/>
<rect x="46" y="20" width="130" height="60" rx="12" fill="none" stroke="#fff" stroke-width="5"/>
<path d="M72 32 V68 M88 32 V68 M104 32 V68" fill="none" stroke="#fff" stroke-width="4" stroke-linecap="round"/>
<rect x="180" y="28" width="18" height="44" fill="#fff"/>
<rect x="198" y="34" width="108" height="32" fill="#fff"/>
<rect x="309" y="37" width="10" height="26" fill="none" stroke="#fff" stroke-width="2"/>
<rect x="322" y="34" width="40" height="32" fill="#fff"/>
<rect x="365" y="37" width="8" height="26" fill="none" stroke="#fff" stroke-width="2"/>
<path d="M376 34 H404 C418 34 424.4 42 424.4 50 C424.4 58 418 66 404 66 H376 Z" fill="#fff"/>
</svg>)svg"},

    // The INPUT socket sits at 29.1 % and the AUDIO socket at 84.9 % of the width, both at 64.1 % of the height:
    // the connection diagram ends its cable there.
    {"pulz_back.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 621.239 250.072" width="621.239" height="250.072">
<rect x="5" y="5" width="611.239" height="240.072" rx="22" fill="none" stroke="#fff" stroke-width="6"/>
<path d="M5 62 H616.239" fill="none" stroke="#fff" stroke-width="3"/>
<g fill="#fff">
  <circle cx="30" cy="33" r="6"/>
  <circle cx="591.239" cy="33" r="6"/>
  <circle cx="30" cy="220.072" r="6"/>
  <circle cx="591.239" cy="220.072" r="6"/>
  <rect x="63" y="156" width="28" height="9"/>
  <rect x="511.43" y="88" width="16" height="12"/>
</g>
<g fill="none" stroke="#fff" stroke-width="5">
  <rect x="52" y="146" width="50" height="30" rx="6"/>
  <circle cx="180.78" cy="160.3" r="26"/>
  <circle cx="280" cy="160.3" r="32"/>
  <circle cx="370" cy="160.3" r="32"/>
  <circle cx="450" cy="160.3" r="26"/>
  <circle cx="527.43" cy="160.3" r="26"/>
  <rect x="507.43" y="84" width="40" height="20" rx="4" stroke-width="4"/>
</g>
<path fill="#fff" fill-rule="evenodd" d="M180.78 144.3 A16 16 0 1 0 180.78 176.3 A16 16 0 1 0 180.78 144.3 Z M180.78 152.3 A8 8 0 1 0 180.78 168.3 A8 8 0 1 0 180.78 152.3 Z"/>
<path fill="#fff" fill-rule="evenodd" d="M450 144.3 A16 16 0 1 0 450 176.3 A16 16 0 1 0 450 144.3 Z M450 152.3 A8 8 0 1 0 450 168.3 A8 8 0 1 0 450 152.3 Z"/>
<path fill="#fff" fill-rule="evenodd" d="M527.43 144.3 A16 16 0 1 0 527.43 176.3 A16 16 0 1 0 527.43 144.3 Z M527.43 152.3 A8 8 0 1 0 527.43 168.3 A8 8 0 1 0 527.43 152.3 Z"/>
<g fill="#fff">
  <circle cx="263" cy="160.3" r="4.5"/>
  <circle cx="267.98" cy="148.28" r="4.5"/>
  <circle cx="280" cy="143.3" r="4.5"/>
  <circle cx="292.02" cy="148.28" r="4.5"/>
  <circle cx="297" cy="160.3" r="4.5"/>
  <rect x="275" y="180.3" width="10" height="8"/>
  <circle cx="353" cy="160.3" r="4.5"/>
  <circle cx="357.98" cy="148.28" r="4.5"/>
  <circle cx="370" cy="143.3" r="4.5"/>
  <circle cx="382.02" cy="148.28" r="4.5"/>
  <circle cx="387" cy="160.3" r="4.5"/>
  <rect x="365" y="180.3" width="10" height="8"/>
</g>
</svg>)svg"},

    {"pedal.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 89.6 100" width="89.6" height="100">
<rect x="4" y="84" width="81.6" height="11" rx="4" fill="#fff"/>
<path d="M14 78 L82 50" fill="none" stroke="#fff" stroke-width="10" stroke-linecap="round"/>
<circle cx="14" cy="78" r="7" fill="#fff"/>
<path d="M62 84 L72 79 L60 74 L72 69 L62 64" fill="none" stroke="#fff" stroke-width="3" stroke-linejoin="round"/>
<path d="M8 86 C2 70 4 40 20 28 C34 18 40 10 40 4" fill="none" stroke="#fff" stroke-width="4" stroke-linecap="round"/>
</svg>)svg"},

    {"drumpad.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 141.8 100" width="141.8" height="100">
<path d="M8.9 36 V60 A62 24 0 0 0 132.9 60 V36" fill="none" stroke="#fff" stroke-width="5" stroke-linejoin="round"/>
<ellipse cx="70.9" cy="36" rx="62" ry="24" fill="none" stroke="#fff" stroke-width="5"/>
<ellipse cx="70.9" cy="36" rx="44" ry="16" fill="#fff"/>
<path d="M118 80 C126 92 134 95 140 95" fill="none" stroke="#fff" stroke-width="3.5" stroke-linecap="round"/>
</svg>)svg"},
}};

// A 256 by 256 picture in fixed colours: a grey box with a dark display holding three pale-yellow
// stroked glyphs, a round knob, two buttons with triangles and a small bar, over a shadow ellipse.
// Its shapes stay roughly within x 17 to 240 and y 58 to 224, so the square view box leaves a
// margin around them, and the view box, not the shapes, sets the aspect ratio when drawn.
const Drawing pulz2Photo{"pulz2_photo.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256" width="256" height="256">
<ellipse cx="128" cy="212" rx="108" ry="12" fill="#000" fill-opacity="0.45"/>
<path d="M40 58 H216 L238 80 H18 Z" fill="#3c3a40"/>
<rect x="18" y="78" width="220" height="128" rx="14" fill="#2a292d" stroke="#4d4b52" stroke-width="3"/>
<rect x="36" y="96" width="104" height="50" rx="6" fill="#0b0b0c" stroke="#1c1b1e" stroke-width="2"/>
<g fill="none" stroke="#fffbcc" stroke-width="5" stroke-linecap="round" stroke-linejoin="round">
  <path d="M58 106 V136"/>
  <path d="M72 106 H90 V121 H72 V136 H90"/>
  <rect x="102" y="106" width="18" height="30"/>
</g>
<circle cx="188" cy="121" r="32" fill="#45434a" stroke="#5f5d66" stroke-width="3"/>
<circle cx="188" cy="121" r="7" fill="#fffbcc"/>
<rect x="36" y="160" width="46" height="30" rx="6" fill="#45434a"/>
<rect x="94" y="160" width="46" height="30" rx="6" fill="#45434a"/>
<polygon points="53,168 53,182 65,175" fill="#e0ded8"/>
<polygon points="111,168 111,182 123,175" fill="#e0ded8"/>
<rect x="160" y="172" width="56" height="6" rx="3" fill="#7a7880"/>
</svg>)svg"};

// Uses the same 256-square view box as pulz2Photo, with a shadow ellipse in nearly the same place,
// so both fill a rectangle of one shape alike. Here the body is a trapezoid wider at the bottom,
// the display's glyphs are red, and a line on the knob points straight up from its centre.
const Drawing quartavelPhoto{"quartavel_photo.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256" width="256" height="256">
<ellipse cx="128" cy="214" rx="100" ry="11" fill="#000" fill-opacity="0.45"/>
<path d="M52 44 H204 L232 206 H24 Z" fill="#8c877d" stroke="#b3ada1" stroke-width="3" stroke-linejoin="round"/>
<rect x="70" y="62" width="116" height="46" rx="5" fill="#1a0c0b"/>
<g fill="none" stroke="#ff5a4a" stroke-width="5" stroke-linecap="round" stroke-linejoin="round">
  <path d="M100 72 V98"/>
  <path d="M110 72 H126 V85 H110 V98 H126"/>
  <rect x="136" y="72" width="16" height="26"/>
</g>
<circle cx="128" cy="150" r="30" fill="#3a3834" stroke="#5e5a52" stroke-width="3"/>
<path d="M128 150 V126" fill="none" stroke="#f2efe8" stroke-width="5" stroke-linecap="round"/>
<g fill="#3a3834">
  <circle cx="60" cy="190" r="9"/>
  <circle cx="92" cy="190" r="9"/>
  <circle cx="164" cy="190" r="9"/>
  <circle cx="196" cy="190" r="9"/>
</g>
</svg>)svg"};

} // namespace PulzConfig
