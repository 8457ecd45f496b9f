// Placeholder translation unit while resources/ holds no embedded files.
