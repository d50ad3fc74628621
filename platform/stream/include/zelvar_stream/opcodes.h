#ifndef ZELVAR_STREAM_OPCODES_H
#define ZELVAR_STREAM_OPCODES_H
// Opcodes of ZSF records. A record is its opcode byte followed by a payload; the toolkit's own records
// frame the payload with its length (u32, little-endian), except the terminator, which has none, and the
// skip record, whose layout is fixed by its readers.

enum TKE_Opcode {
  TKE_Termination = 0x00,
  TKE_Header = 0x01,
  TKE_Material = 0x02,
  TKE_PolyPolypoint = 0x10,
  TKE_XML = 0x18,
  TKE_Begin_Attributes = 0x26,
  TKE_End_Attributes = 0x27,
  TKE_Open_Segment = 0x28,
  TKE_Close_Segment = 0x29,
  TKE_Local_Light = 0x2E,
  TKE_Cutting_Plane = 0x2F,
  TKE_Comment = 0x3B,
  TKE_Include_Segment = 0x3C,
  TKE_Segment_Camera = 0x3E,
  TKE_Text_Attribute = 0x41,
  TKE_Number_Attribute = 0x42,
  TKE_Circle = 0x43,
  TKE_User_Data = 0x44,
  TKE_Ellipse = 0x45,
  TKE_Polygon = 0x47,
  TKE_User_Index = 0x49,
  TKE_Polyline = 0x4C,
  TKE_Mesh = 0x4D,
  TKE_NURBS_Curve = 0x4E,
  TKE_Shell = 0x53,
  TKE_Text = 0x54,
  TKE_User_Options = 0x55,
  TKE_Window = 0x57,
  TKE_Marker = 0x58,
  TKE_Cylinder = 0x59,
  TKE_Circular_Chord = 0x5C,
  TKE_Color_Map = 0x5D,
  TKE_Spot_Light = 0x5E,
  TKE_Area_Light = 0x61,
  TKE_Circular_Arc = 0x63,
  TKE_Distant_Light = 0x64,
  TKE_Elliptical_Arc = 0x65,
  TKE_Grid = 0x67,
  TKE_Image = 0x69,
  TKE_Shader_Definition = 0x6A,
  TKE_Line = 0x6C,
  TKE_Modelling_Matrix = 0x6D,
  TKE_NURBS_Surface = 0x6E,
  TKE_PolyCylinder = 0x71,
  TKE_Reference = 0x72,
  TKE_Sphere = 0x73,
  TKE_Texture_Definition = 0x74,
  TKE_Line_Style_Definition = 0x76,
  TKE_Circular_Wedge = 0x77,
  TKE_Text_With_Encoding = 0x78,
  TKE_Glyph_Definition = 0x79,
  TKE_Named_Style_Definition = 0x7A,
  TKE_Style_Segment = 0x7B,
  TKE_Named_Style = 0x7C,
  TKE_Camera = 0x7D,
  TKE_Skip_Record = 0xE0
};

// Classes of the text-attribute record (0x41): the attribute's text as the graphics system shows it.
enum TKE_Text_Attribute_Class {
  TKE_Attr_Color = 0,
  TKE_Attr_Visibility,
  TKE_Attr_Selectability,
  TKE_Attr_Heuristics,
  TKE_Attr_Rendering_Options,
  TKE_Attr_Text_Font,
  TKE_Attr_Conditions,
  TKE_Attr_Callbacks,
  TKE_Attr_Line_Pattern,
  TKE_Attr_Edge_Pattern,
  TKE_Attr_Marker_Symbol,
  TKE_Attr_Window_Pattern,
  TKE_Attr_Text_Alignment,
  TKE_Attr_Driver_Options,
  TKE_Attr_Handedness,
  TKE_Attr_Window_Frame,
  TKE_Attr_Streaming_Mode,
  TKE_Attr_Geometry_Options,
  TKE_Attr_Variable_Line_Weight,
  TKE_Attr_Variable_Edge_Weight,
  TKE_Attr_Variable_Marker_Size,
  TKE_Attr_Color_Map,
  TKE_Attr_User_Options,
  TKE_Attr_Face_Pattern,  // after the first classes, so older streams keep their numbers
  TKE_Attr_Text_Class_Count
};

// Classes of the number-attribute record (0x42): values, or the user value as a 64-bit integer.
enum TKE_Number_Attribute_Class {
  TKE_Attr_Line_Weight = 0,
  TKE_Attr_Edge_Weight,
  TKE_Attr_Marker_Size,
  TKE_Attr_Text_Spacing,
  TKE_Attr_User_Value,
  TKE_Attr_Text_Path_Vector,
  TKE_Attr_Window,
  TKE_Attr_Modelling_Matrix,
  TKE_Attr_Number_Class_Count
};

#endif
